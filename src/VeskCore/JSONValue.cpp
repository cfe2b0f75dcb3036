#include "JSONValue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace vesk {

namespace {

const JSONValue &nullValue()
{
    static const JSONValue value;
    return value;
}

// Builds a JSONValue directly from parser callbacks, without an
// intermediate nlohmann DOM.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return put(JSONValue()); }
    bool boolean(bool value) override { return put(JSONValue(value)); }
    bool number_integer(number_integer_t value) override { return put(JSONValue(double(value))); }
    bool number_unsigned(number_unsigned_t value) override { return put(JSONValue(double(value))); }
    // The parser itself refuses numbers beyond the double range.
    bool number_float(number_float_t value, const string_t &) override { return put(JSONValue(value)); }
    bool string(string_t &value) override
    {
        return put(JSONValue(QString::fromUtf8(value.data(), qsizetype(value.size()))));
    }
    bool binary(binary_t &) override { return false; }

    bool start_object(std::size_t) override
    {
        if (!canNest())
            return false;
        m_stack.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    bool key(string_t &value) override
    {
        m_stack.back().key = QString::fromUtf8(value.data(), qsizetype(value.size()));
        return true;
    }
    bool end_object() override
    {
        JSONValue value(std::move(m_stack.back().object));
        m_stack.pop_back();
        return put(std::move(value));
    }
    bool start_array(std::size_t) override
    {
        if (!canNest())
            return false;
        m_stack.push_back(Frame{false, {}, {}, {}});
        return true;
    }
    bool end_array() override
    {
        JSONValue value(std::move(m_stack.back().array));
        m_stack.pop_back();
        return put(std::move(value));
    }

    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &ex) override
    {
        m_error = QStringLiteral("The JSON text is not valid at byte %1: %2")
                      .arg(position)
                      .arg(QString::fromUtf8(ex.what()));
        return false;
    }

    JSONValue result;
    QString m_error;

private:
    // Copying, comparing and destroying values recurse once per level, so
    // outside text must not nest deeper than a stack can take.
    static constexpr std::size_t maxDepth = 512;

    bool canNest()
    {
        if (m_stack.size() < maxDepth)
            return true;
        m_error = QStringLiteral("The JSON text nests arrays and objects more than %1 levels deep.").arg(maxDepth);
        return false;
    }

    struct Frame {
        bool isObject;
        QString key;
        JSONValue::Object object;
        JSONValue::Array array;
    };

    bool put(JSONValue value)
    {
        if (m_stack.empty()) {
            result = std::move(value);
        } else if (m_stack.back().isObject) {
            // Duplicate keys: the later value wins, as with literals.
            m_stack.back().object.insert(m_stack.back().key, std::move(value));
        } else {
            m_stack.back().array.append(std::move(value));
        }
        return true;
    }

    std::vector<Frame> m_stack;
};

void appendNumber(QByteArray &out, double value)
{
    if (value == 0) {
        out += '0'; // also -0: JSON peers gain nothing from "-0"
        return;
    }
    char buffer[32];
    // Shortest text that reads back as the same double; integral values
    // come out without a fraction.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc())
        out.append(buffer, end - buffer);
    else
        out += '0';
}

// Whether any of the eight bytes at `p` is below 0x20, '"' or '\\'.
bool needsEscape(const char *p)
{
    quint64 x;
    std::memcpy(&x, p, sizeof x);
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto hasZero = [](quint64 v) { return (v - ones) & ~v & highs; };
    // Bytes of 0x80 and above are UTF-8 and never escaped: masked out of
    // the control test by ~x.
    const quint64 control = (x - 0x2020202020202020ULL) & ~x & highs;
    return control | hasZero(x ^ (ones * '"')) | hasZero(x ^ (ones * '\\'));
}

void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    // Room grows by doubling: reserving just this string's size would make
    // every later string of a long document copy the whole buffer again.
    const qsizetype needed = out.size() + utf8.size() + 2;
    if (needed > out.capacity())
        out.reserve(std::max(needed, 2 * out.capacity()));
    out += '"';
    // Runs that need no escape go in whole: a tool's text can be a megabyte.
    const char *const data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Eight bytes at a time while none is a control, a quote or a
        // backslash: texts are long and escapes rare.
        while (i + 8 <= size && !needsEscape(data + i))
            i += 8;
        if (i >= size)
            break;
        const char c = data[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(data + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        }
    }
    out.append(data + plain, size - plain);
    out += '"';
}

} // namespace

JSONValue JSONValue::object(std::initializer_list<std::pair<QString, JSONValue>> members)
{
    Object map;
    for (const auto &member : members)
        map.insert(member.first, member.second);
    return JSONValue(std::move(map));
}

JSONValue JSONValue::array(std::initializer_list<JSONValue> elements)
{
    return JSONValue(Array(elements));
}

const JSONValue *JSONValue::find(QStringView key) const
{
    const Object *map = object();
    if (!map)
        return nullptr;
    auto it = map->constFind(key.toString());
    return it == map->constEnd() ? nullptr : &it.value();
}

const JSONValue *JSONValue::at(qsizetype index) const
{
    const Array *list = array();
    if (!list || index < 0 || index >= list->size())
        return nullptr;
    return &list->at(index);
}

const JSONValue &JSONValue::operator[](QStringView key) const
{
    const JSONValue *member = find(key);
    return member ? *member : nullValue();
}

const JSONValue &JSONValue::operator[](qsizetype index) const
{
    const JSONValue *element = at(index);
    return element ? *element : nullValue();
}

std::optional<QString> JSONValue::string() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    return std::nullopt;
}

std::optional<double> JSONValue::number() const
{
    if (const auto *value = std::get_if<double>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<qint64> JSONValue::toInt() const
{
    const auto *value = std::get_if<double>(&m_value);
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9.2e18)
        return std::nullopt;
    return qint64(std::round(*value)); // std::round rounds halves away from zero
}

std::optional<bool> JSONValue::boolean() const
{
    if (const auto *value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

Result<JSONValue> JSONValue::parse(const QByteArray &utf8)
{
    Builder builder;
    const bool ok = nlohmann::json::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder,
                                              nlohmann::json::input_format_t::json, true);
    if (!ok)
        return Error{builder.m_error.isEmpty() ? QStringLiteral("The JSON text is not valid.")
                                               : builder.m_error};
    return std::move(builder.result);
}

bool JSONValue::appendTo(QByteArray &out) const
{
    switch (kind()) {
    case Kind::Bool:
        out += std::get<bool>(m_value) ? "true" : "false";
        return true;
    case Kind::Number: {
        const double value = std::get<double>(m_value);
        if (!std::isfinite(value))
            return false;
        appendNumber(out, value);
        return true;
    }
    case Kind::String:
        appendString(out, std::get<QString>(m_value));
        return true;
    case Kind::Array: {
        out += '[';
        bool first = true;
        for (const JSONValue &element : std::get<Array>(m_value)) {
            if (!first)
                out += ',';
            first = false;
            if (!element.appendTo(out))
                return false;
        }
        out += ']';
        return true;
    }
    case Kind::Object: {
        out += '{';
        const Object &map = std::get<Object>(m_value);
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, it.key());
            out += ':';
            if (!it.value().appendTo(out))
                return false;
        }
        out += '}';
        return true;
    }
    case Kind::Null:
        out += "null";
        return true;
    }
    return false;
}

QByteArray JSONValue::serialized() const
{
    QByteArray out;
    if (!appendTo(out))
        return QByteArrayLiteral("null");
    return out;
}

bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::Bool: return std::get<bool>(a.m_value) == std::get<bool>(b.m_value);
    case JSONValue::Kind::Number: return std::get<double>(a.m_value) == std::get<double>(b.m_value);
    case JSONValue::Kind::String: return std::get<QString>(a.m_value) == std::get<QString>(b.m_value);
    // Element by element: the containers' own operators treat shared
    // copies as equal without looking, which would make [NaN] equal itself.
    case JSONValue::Kind::Array: {
        const auto &x = std::get<JSONValue::Array>(a.m_value);
        const auto &y = std::get<JSONValue::Array>(b.m_value);
        return x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin());
    }
    case JSONValue::Kind::Object: {
        const auto &x = std::get<JSONValue::Object>(a.m_value);
        const auto &y = std::get<JSONValue::Object>(b.m_value);
        if (x.size() != y.size())
            return false;
        for (auto i = x.cbegin(), j = y.cbegin(); i != x.cend(); ++i, ++j) {
            if (i.key() != j.key() || !(i.value() == j.value()))
                return false;
        }
        return true;
    }
    case JSONValue::Kind::Null: return true;
    }
    return false;
}

size_t qHash(const JSONValue &value, size_t seed) noexcept
{
    seed = ::qHash(int(value.kind()), seed);
    switch (value.kind()) {
    case JSONValue::Kind::Bool: return ::qHash(*value.boolean(), seed);
    case JSONValue::Kind::Number: {
        const double number = *value.number();
        return ::qHash(number == 0 ? 0.0 : number, seed); // 0 and -0 are equal
    }
    case JSONValue::Kind::String: return ::qHash(*value.string(), seed);
    case JSONValue::Kind::Array:
        for (const JSONValue &element : *value.array())
            seed = qHash(element, seed * 31 + 7);
        return seed;
    case JSONValue::Kind::Object: {
        // The map is sorted, so this is independent of insertion order.
        const JSONValue::Object &map = *value.object();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            seed = qHash(it.value(), ::qHash(it.key(), seed * 31 + 11));
        return seed;
    }
    case JSONValue::Kind::Null: return seed;
    }
    return seed;
}

void PrintTo(const JSONValue &value, std::ostream *os)
{
    *os << value.serialized().constData();
}

} // namespace vesk
