/*
 * Decodes the kernel's JSON descriptions of R objects and derives display texts, icon names and
 * hashes from them. listFromJson() calls fromJson() for each array element, and that calls
 * Column::fromJson() for each column, so errors travel upwards as Result values. Only a missing or
 * unusable name makes an object fail; the other fields are left at their defaults. The display
 * methods return nothing when the numbers from R cannot be shown as integers, so a caller has to
 * handle an absent text.
 */
#include "R/REnvObject.h"

#include "Check.h"
#include "R/RecordFields.h"

#include <cmath>
#include <ostream>

namespace vesk {

namespace {

// The order must match REnvObject::Kind: kindText() uses the enum value as an index here, and
// kindFromText() turns an index back into a Kind. A new kind needs its text at the same position
// in both places.
constexpr const char *kindTexts[] = {"data", "function", "environment", "list", "value", "other"};

// Hash input for an optional field that tells "absent" from any value.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    // The marker 1 or 0 goes into the hash as well as the value, so an absent size and a size of 0
    // feed it different input.
    return value ? qHash(*value, qHash(1, seed)) : qHash(0, seed);
}

// Sizes and dimensions are doubles from R; only a finite value within the
// signed 64-bit range may become an integer.
std::optional<qint64> truncated(double value)
{
    // NaN and the infinities are turned away before the conversion, since they have no integer
    // value.
    if (!std::isfinite(value))
        return std::nullopt;
    // The fraction is cut, not rounded: 1536.7 gives 1536. The range check is left to toInt(),
    // whose empty result is passed on.
    return JSONValue(std::trunc(value)).toInt();
}

} // namespace

Result<REnvObject::Column> REnvObject::Column::fromJson(const JSONValue &json)
{
    if (!json.object())
        return Error{QStringLiteral("A column is not a JSON object.")};
    auto name = RecordFields::requiredText(json, "column", "name");
    if (!name)
        return name.error();
    auto type = RecordFields::requiredText(json, "column", "type");
    if (!type)
        return type.error();
    return Column{*name, *type};
}

QString REnvObject::kindText(Kind kind)
{
    // A Kind made by a cast can lie outside the table, so the index is checked before it is used;
    // such a value reads as "other".
    VESK_CHECK(std::size_t(kind) < std::size(kindTexts), return QStringLiteral("other"));
    return QLatin1String(kindTexts[int(kind)]);
}

REnvObject::Kind REnvObject::kindFromText(QStringView text)
{
    // The comparison is case-sensitive and exact: "list" gives Kind::List, while "List" matches
    // nothing and ends as Other.
    for (int i = 0; i < int(std::size(kindTexts)); ++i) {
        if (text == QLatin1String(kindTexts[i]))
            return Kind(i);
    }
    return Kind::Other;
}

Result<REnvObject> REnvObject::fromJson(const JSONValue &json)
{
    if (!json.object())
        return Error{QStringLiteral("An environment object is not a JSON object.")};
    auto name = RecordFields::requiredText(json, "environment object", "name");
    if (!name)
        return name.error();

    using namespace RecordFields;
    // Starts from the defaults, so a member that is skipped below leaves its field as declared:
    // kind stays Other and the optional fields stay empty.
    REnvObject object;
    object.name = *name;
    if (auto kind = textOrNothing(json.find(u"kind")))
        object.kind = kindFromText(*kind);
    // A missing class and one of the wrong shape both end as an empty list; the object does not
    // keep the difference.
    object.classes = textListOrNothing(json.find(u"class")).value_or(QStringList());
    object.type = textOrNothing(json.find(u"type"));
    object.size = numberOrNothing(json.find(u"size"));
    object.length = numberOrNothing(json.find(u"length"));
    object.dim = numberListOrNothing(json.find(u"dim"));
    object.summary = textOrNothing(json.find(u"summary"));
    // An empty array still sets columns, to an empty list, whereas a missing or non-array member
    // leaves it unset.
    if (const JSONValue::Array *array = json["columns"].array()) {
        QList<Column> columns;
        columns.reserve(array->size());
        bool usable = true;
        for (const JSONValue &element : *array) {
            auto column = Column::fromJson(element);
            if (!column) {
                // The columns are gathered in a local list and stored only when all of them
                // decode, so a partial list never reaches the object.
                usable = false;
                break;
            }
            columns.append(std::move(*column));
        }
        if (usable)
            object.columns = std::move(columns);
    }
    object.from = textListOrNothing(json.find(u"from"));
    return object;
}

Result<QList<REnvObject>> REnvObject::listFromJson(const JSONValue &json)
{
    const JSONValue::Array *array = json.array();
    if (!array)
        return Error{QStringLiteral("The environment objects are not a JSON array.")};
    QList<REnvObject> objects;
    objects.reserve(array->size());
    // Keeps the order of the array and does not look for duplicate names. The first object that
    // fails ends the loop, and the objects read so far are dropped.
    for (const JSONValue &element : *array) {
        auto object = fromJson(element);
        if (!object)
            return object.error();
        objects.append(std::move(*object));
    }
    return objects;
}

std::optional<QString> REnvObject::dimensionText(const QLocale &locale) const
{
    if (!dim || dim->size() != 2)
        return std::nullopt;
    // Dimensions of 150 and 5 give "150 × 5". If either number cannot become an integer there is
    // no text at all, rather than half of one.
    auto rows = truncated(dim->at(0));
    auto columns = truncated(dim->at(1));
    if (!rows || !columns)
        return std::nullopt;
    return locale.toString(*rows) + QStringLiteral(" \u00d7 ") + locale.toString(*columns);
}

std::optional<QString> REnvObject::sizeText(const QLocale &locale) const
{
    // Written as a negated comparison so that NaN, for which every ordering comparison is false,
    // is turned away together with zero and negative sizes.
    if (!size || !(*size > 0))
        return std::nullopt;
    auto bytes = truncated(*size);
    if (!bytes)
        return std::nullopt;
    // One decimal and steps of 1024 with the traditional unit names: 1258291 bytes are 1.2 times
    // 1048576 and so read as 1.2 MB.
    return locale.formattedDataSize(*bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString REnvObject::symbol() const
{
    switch (kind) {
    case Kind::Data: return QStringLiteral("tablecells");
    case Kind::Function: return QStringLiteral("function");
    case Kind::Environment: return QStringLiteral("shippingbox");
    case Kind::List: return QStringLiteral("list.bullet.indent");
    case Kind::Value:
        // An absent type compares unequal to each of these texts, so a value without a type gets
        // the general symbol below.
        if (type == QLatin1String("character"))
            return QStringLiteral("textformat");
        if (type == QLatin1String("logical"))
            return QStringLiteral("checkmark.square");
        if (type == QLatin1String("double") || type == QLatin1String("integer")
            || type == QLatin1String("complex"))
            return QStringLiteral("number");
        return QStringLiteral("circle.grid.2x1");
    case Kind::Other: break;
    }
    return QStringLiteral("questionmark.square.dashed");
}

size_t qHash(REnvObject::Kind kind, size_t seed) noexcept
{
    return ::qHash(int(kind), seed);
}

size_t qHash(const REnvObject::Column &column, size_t seed) noexcept
{
    return qHashMulti(seed, column.name, column.type);
}

size_t qHash(const REnvObject &object, size_t seed) noexcept
{
    // Each step's result seeds the next. The same fields take part as in operator==, so equal
    // objects hash alike; a field added to the struct should be added here too.
    seed = qHashMulti(seed, object.name, object.kind, object.classes);
    seed = hashOptional(object.type, seed);
    seed = hashOptional(object.size, seed);
    seed = hashOptional(object.length, seed);
    seed = hashOptional(object.dim, seed);
    seed = hashOptional(object.summary, seed);
    seed = hashOptional(object.columns, seed);
    return hashOptional(object.from, seed);
}

void PrintTo(REnvObject::Kind kind, std::ostream *os)
{
    *os << REnvObject::kindText(kind).toStdString();
}

void PrintTo(const REnvObject::Column &column, std::ostream *os)
{
    *os << column.name.toStdString() << ":" << column.type.toStdString();
}

void PrintTo(const REnvObject &object, std::ostream *os)
{
    *os << "REnvObject(" << object.name.toStdString() << ", "
        << REnvObject::kindText(object.kind).toStdString();
    if (object.type)
        *os << ", type " << object.type->toStdString();
    if (object.summary)
        *os << ", " << object.summary->toStdString();
    *os << ")";
}

} // namespace vesk
