/*
 * Reads one frequent value from a JSON object; a non-object is the error case, while unreadable
 * members take defaults.
 */
#include "Data/TopValue.h"

#include "Data/Lenient.h"

namespace vesk {

Result<TopValue> TopValue::fromJson(const JSONValue &json)
{
    if (!json.object())
        return Error{QStringLiteral("A frequent value of the column profile is not a JSON object.")};
    return TopValue{Lenient::string(json["value"]).value_or(QStringLiteral("NA")),
                    Lenient::integer(json["count"]).value_or(0)};
}

} // namespace vesk
