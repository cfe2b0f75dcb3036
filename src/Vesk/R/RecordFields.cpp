/*
 * Reads typed members out of JSON records in two manners. The readers that return a Result look
 * the member up by its key and tell a missing member from one of the wrong kind, each with its own
 * error. The others take a pointer to a value, which may be null, and answer whatever does not fit
 * with an empty optional. requiredTextList() joins the two: it finds the member, lets the lenient
 * reader do the work and turns its refusal into an error.
 */
#include "R/RecordFields.h"

#include <cmath>

namespace vesk::RecordFields {

Error missing(const char *record, const char *key)
{
    return Error{QStringLiteral("The %1 record has no \u201c%2\u201d member.")
                     .arg(QLatin1String(record), QLatin1String(key))};
}

Error wrongKind(const char *record, const char *key)
{
    return Error{QStringLiteral("The \u201c%2\u201d member of the %1 record has the wrong type.")
                     .arg(QLatin1String(record), QLatin1String(key))};
}

Result<QString> requiredText(const JSONValue &object, const char *record, const char *key)
{
    const JSONValue *member = object.find(QString::fromLatin1(key));
    if (!member)
        return missing(record, key);
    if (auto text = member->string())
        return *text;
    return wrongKind(record, key);
}

Result<bool> requiredBool(const JSONValue &object, const char *record, const char *key)
{
    const JSONValue *member = object.find(QString::fromLatin1(key));
    if (!member)
        return missing(record, key);
    if (auto flag = member->boolean())
        return *flag;
    return wrongKind(record, key);
}

Result<std::optional<QString>> optionalText(const JSONValue &object, const char *record, const char *key)
{
    const JSONValue *member = object.find(QString::fromLatin1(key));
    // Absence and null are a success with an empty optional inside, so callers check the Result
    // for an error first and the optional after that.
    if (!member || member->isNull())
        return std::optional<QString>();
    if (auto text = member->string())
        return std::optional<QString>(*text);
    return wrongKind(record, key);
}

Result<std::optional<qint64>> optionalInteger(const JSONValue &object, const char *record, const char *key)
{
    const JSONValue *member = object.find(QString::fromLatin1(key));
    if (!member || member->isNull())
        return std::optional<qint64>();
    // Two refusals end in the same error: the member is no number, or it is one that wholeNumber()
    // turns down, such as 1.5.
    if (auto number = member->number()) {
        if (auto whole = wholeNumber(*number))
            return std::optional<qint64>(*whole);
    }
    return wrongKind(record, key);
}

Result<QStringList> requiredTextList(const JSONValue &object, const char *record, const char *key)
{
    const JSONValue *member = object.find(QString::fromLatin1(key));
    if (!member)
        return missing(record, key);
    // The member exists at this point, so nothing from the lenient reader can only mean the wrong
    // shape.
    if (auto list = textListOrNothing(member))
        return *list;
    return wrongKind(record, key);
}

std::optional<QString> textOrNothing(const JSONValue *value)
{
    return value ? value->string() : std::nullopt;
}

std::optional<double> numberOrNothing(const JSONValue *value)
{
    return value ? value->number() : std::nullopt;
}

std::optional<QStringList> textListOrNothing(const JSONValue *value)
{
    const JSONValue::Array *array = value ? value->array() : nullptr;
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(array->size());
    for (const JSONValue &element : *array) {
        // One element that is no text rejects the whole list, so callers never get a shortened
        // one. An empty array passes and gives an empty list.
        auto text = element.string();
        if (!text)
            return std::nullopt;
        list.append(*text);
    }
    return list;
}

std::optional<QList<double>> numberListOrNothing(const JSONValue *value)
{
    const JSONValue::Array *array = value ? value->array() : nullptr;
    if (!array)
        return std::nullopt;
    QList<double> list;
    list.reserve(array->size());
    for (const JSONValue &element : *array) {
        // As with texts, one misfit rejects the whole list; skipping it would shift the numbers
        // after it.
        auto number = element.number();
        if (!number)
            return std::nullopt;
        list.append(*number);
    }
    return list;
}

std::optional<qint64> wholeNumber(double value)
{
    // toInt() refuses non-finite values and magnitudes from 9.2e18 up, so
    // the conversion below stays defined.
    auto rounded = JSONValue(value).toInt();
    // Converting back exposes a lost fraction: no integer converts to 2.5, so 2.5 is refused,
    // while 3.0 gives 3.
    if (!rounded || double(*rounded) != value)
        return std::nullopt;
    return rounded;
}

} // namespace vesk::RecordFields
