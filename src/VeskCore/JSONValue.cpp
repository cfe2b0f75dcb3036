/*
 * Parses JSON text into a tree of values, gives typed access to it, and writes it back as compact
 * JSON. Parsing is recursive descent: the Reader's methods move one shared cursor and return false
 * on failure, leaving one message that document() turns into an error. Lookups that miss give a
 * null pointer, an empty optional or a shared null value. Writing appends to a single buffer and
 * fails as a whole on a number that is not finite. Equality and hashing walk the tree alike and
 * must agree, so that equal values hash the same.
 */
#include "JSONValue.h"

#include <QDebug>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

namespace vesk {

namespace {

// A single null shared by all misses, so that operator[] can return a reference and lookups can be
// chained through absent members.
const JSONValue &nullValue()
{
    static const JSONValue value;
    return value;
}

// Reads JSON text (RFC 8259, strict: UTF-8 only, no trailing commas or
// text after the value) straight into values. Kernel frames of hundreds
// of kilobytes pass through here on their way to the window, so it reads
// runs of plain bytes at once; a generic parser's callbacks took four
// times as long.
class Reader {
public:
    // The range is borrowed, so the bytes must stay alive until document() returns; the values it
    // builds hold their own text.
    Reader(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

    // Good for one call per Reader, as neither the cursor nor the message is reset.
    Result<JSONValue> document()
    {
        JSONValue value;
        // A byte order mark may open UTF-8 text.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        skipSpace();
        if (!readValue(value, 0))
            return Error{m_error};
        skipSpace();
        if (m_p != m_end) {
            fail("there is text after the value");
            return Error{m_error};
        }
        return value;
    }

private:
    // Copying, comparing and destroying values recurse once per level, so
    // outside text must not nest deeper than a stack can take.
    static constexpr int maxDepth = 512;

    // Keeps the first message, so callers further up just pass the false on. The position is the
    // cursor's at the moment of the call, counted from zero with any byte order mark included,
    // which is why some callers move m_p back first.
    bool fail(const char *what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("The JSON text is not valid at byte %1: %2.")
                          .arg(m_p - m_begin)
                          .arg(QLatin1String(what));
        return false;
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // The first byte alone decides which reader runs. White space before the value must already be
    // skipped; on success the cursor stands just past the value.
    bool readValue(JSONValue &out, int depth)
    {
        if (m_p == m_end)
            return fail("the text ends where a value should be");
        switch (*m_p) {
        case '{': return readObject(out, depth);
        case '[': return readArray(out, depth);
        case '"': {
            QString text;
            if (!readString(text))
                return false;
            out = JSONValue(std::move(text));
            return true;
        }
        case 't': return readLiteral("true", JSONValue(true), out);
        case 'f': return readLiteral("false", JSONValue(false), out);
        case 'n': return readLiteral("null", JSONValue(), out);
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return readNumber(out);
            return fail("a value cannot start here");
        }
    }

    // The outermost value has depth 0, so containers at depths 0 to 511 pass: 512 nested arrays
    // are read and one more is refused. The message names the limit and no byte, so it is set
    // without fail().
    bool canNest(int depth)
    {
        if (depth < maxDepth)
            return true;
        m_error = QStringLiteral("The JSON text nests arrays and objects more than %1 levels deep.").arg(maxDepth);
        return false;
    }

    bool readObject(JSONValue &out, int depth)
    {
        if (!canNest(depth))
            return false;
        ++m_p;
        JSONValue::Object object;
        skipSpace();
        // The empty object is settled before the loop, so inside the loop a key is required. That
        // is what refuses `{"a":1,}`: after the comma the brace is not a quote.
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            out = JSONValue(std::move(object));
            return true;
        }
        for (;;) {
            if (m_p == m_end || *m_p != '"')
                return fail("an object's key must be a string");
            QString key;
            if (!readString(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return fail("a key must be followed by a colon");
            ++m_p;
            skipSpace();
            JSONValue member;
            if (!readValue(member, depth + 1))
                return false;
            // Duplicate keys: the later value wins, as with literals.
            object.insert(key, std::move(member));
            skipSpace();
            if (m_p == m_end)
                return fail("the text ends inside an object");
            if (*m_p == '}') {
                ++m_p;
                out = JSONValue(std::move(object));
                return true;
            }
            if (*m_p != ',')
                return fail("members must be separated by commas");
            ++m_p;
            // The top of the loop expects the next key's quote right at the cursor.
            skipSpace();
        }
    }

    bool readArray(JSONValue &out, int depth)
    {
        if (!canNest(depth))
            return false;
        ++m_p;
        JSONValue::Array array;
        skipSpace();
        // As with objects, only an empty array may close here. In `[1,]` the loop goes on to read
        // a value after the comma, and a bracket cannot start one.
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            out = JSONValue(std::move(array));
            return true;
        }
        for (;;) {
            JSONValue element;
            if (!readValue(element, depth + 1))
                return false;
            array.append(std::move(element));
            skipSpace();
            if (m_p == m_end)
                return fail("the text ends inside an array");
            if (*m_p == ']') {
                ++m_p;
                out = JSONValue(std::move(array));
                return true;
            }
            if (*m_p != ',')
                return fail("elements must be separated by commas");
            ++m_p;
            skipSpace();
        }
    }

    // Comparing lengths first keeps a cut-off `tru` from being read past its end. What follows the
    // word is left to the caller: `truex` passes here and then fails as unexpected text.
    bool readLiteral(const char *word, JSONValue value, JSONValue &out)
    {
        const std::size_t length = std::strlen(word);
        if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return fail("a value cannot start here");
        m_p += length;
        out = std::move(value);
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Checks the JSON grammar first and converts afterwards, since std::from_chars also accepts
    // forms that JSON forbids, such as `01` and `1.`.
    bool readNumber(JSONValue &out)
    {
        const char *start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end || !isDigit(*m_p))
            return fail("a number needs a digit");
        // A leading zero stands alone: of `01` only the `0` is taken, and the caller then trips
        // over the `1`.
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail("a decimal point needs a digit after it");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail("an exponent needs a digit");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(start, m_p, value);
        // from_chars reports too large and too small with this same code and leaves `value`
        // unchanged, so the digits have to tell the two apart. `1e-400` becomes 0, `-1e-400`
        // becomes -0, and `1e400` is refused.
        if (ec == std::errc::result_out_of_range) {
            // Too small for a double reads as zero; too large is refused,
            // as no double holds it.
            const char *digit = start;
            // Looks for a nonzero digit ahead of the exponent; without one the number is zero
            // whatever its exponent says.
            while (digit != m_p && (*digit < '1' || *digit > '9') && *digit != 'e' && *digit != 'E')
                ++digit;
            const bool tiny = digit == m_p || *digit == 'e' || *digit == 'E' || exponentIsNegative(start, m_p);
            if (!tiny) {
                // Moves back so that the message names where the number starts, not where it ends.
                m_p = start;
                return fail("the number is beyond the range of a double");
            }
            value = *start == '-' ? -0.0 : 0.0;
        } else if (ec != std::errc() || end != m_p) {
            m_p = start;
            return fail("the number cannot be read");
        }
        out = JSONValue(value);
        return true;
    }

    // Whether a number out of a double's range is so by being too small:
    // its exponent is negative and larger in size than its integral digits.
    static bool exponentIsNegative(const char *start, const char *end)
    {
        const char *e = start;
        while (e != end && *e != 'e' && *e != 'E')
            ++e;
        if (e == end)
            return false;
        // Steps over a minus sign so that it is not counted as a digit.
        const char *integral = start + (*start == '-');
        qint64 integralDigits = 0;
        while (integral != e && *integral != '.') {
            ++integralDigits;
            ++integral;
        }
        ++e;
        const bool negative = e != end && *e == '-';
        if (e != end && (*e == '+' || *e == '-'))
            ++e;
        qint64 exponent = 0;
        // Stopping once the value reaches 100000 keeps a long run of digits from overflowing; such
        // an exponent is far outside a double's range anyway.
        while (e != end && exponent < 100000) {
            exponent = exponent * 10 + (*e - '0');
            ++e;
        }
        return negative && exponent > integralDigits;
    }

    // One code point of UTF-8 at m_p, strictly: no overlong forms, no
    // surrogates, nothing past U+10FFFF.
    bool skipUTF8()
    {
        const auto *p = reinterpret_cast<const unsigned char *>(m_p);
        const auto *end = reinterpret_cast<const unsigned char *>(m_end);
        const unsigned char c = *p;
        int extra;
        // The range allowed for the second byte. E0 and F0 raise its lower end to shut out
        // overlong forms; ED lowers the upper end to shut out surrogates, and F4 to stay within
        // U+10FFFF. So E0 80 80 fails, as 80 is below A0.
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            // Reached by continuation bytes 80 to BF with no lead byte, by C0 and C1, which could
            // only begin overlong forms, and by F5 to FF.
            return fail("a string holds a byte that is not UTF-8");
        }
        // The sequence takes the lead byte and `extra` more, so equality is already one byte
        // short. This must come before p[1] is read.
        if (end - p <= extra)
            return fail("a string holds a byte that is not UTF-8");
        if (p[1] < low || p[1] > high)
            return fail("a string holds a byte that is not UTF-8");
        for (int k = 2; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return fail("a string holds a byte that is not UTF-8");
        }
        // The cursor moves only once the whole sequence has passed, so an error points at its lead
        // byte.
        m_p += extra + 1;
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Expects the cursor just after the `u` and moves it only when all four digits are good.
    bool readHex(unsigned &code)
    {
        if (m_end - m_p < 4)
            return fail("\\u needs four hexadecimal digits");
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = hexValue(m_p[k]);
            if (digit < 0)
                return fail("\\u needs four hexadecimal digits");
            code = code * 16 + unsigned(digit);
        }
        m_p += 4;
        return true;
    }

    // Expects a code point up to U+10FFFF that is no surrogate, which readEscape makes sure of.
    // U+20AC, for example, becomes E2 82 AC.
    static void appendUTF8(QByteArray &out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    bool readEscape(QByteArray &out)
    {
        ++m_p; // the backslash
        if (m_p == m_end)
            return fail("the text ends inside a string");
        const char c = *m_p++;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        // Back onto the character after the backslash, so that the message points at it.
        default: --m_p; return fail("a string holds an unknown escape");
        }
        unsigned code = 0;
        if (!readHex(code))
            return false;
        // A low half is valid only when taken together with its high half below, so one met here
        // has no partner.
        if (code >= 0xDC00 && code <= 0xDFFF)
            return fail("a string holds a low surrogate without its high one");
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return fail("a string holds a high surrogate without its low one");
            m_p += 2;
            if (!readHex(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("a string holds a high surrogate without its low one");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUTF8(out, code);
        return true;
    }

    // A string without escapes is converted straight from the input; the second buffer fills only
    // once a backslash is met. `run` marks the first byte not yet copied to it.
    bool readString(QString &out)
    {
        ++m_p; // the opening quote
        const char *run = m_p;
        QByteArray unescaped;
        bool escaped = false;
        for (;;) {
            if (m_p == m_end)
                return fail("the text ends inside a string");
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"')
                break;
            if (c == '\\') {
                // Copies the plain bytes before the escape in one piece. In `ab\tcd` this adds
                // `ab`, readEscape adds the tab, and `cd` follows at the closing quote.
                unescaped.append(run, m_p - run);
                escaped = true;
                if (!readEscape(unescaped))
                    return false;
                run = m_p;
            } else if (c < 0x20) {
                // JSON wants these bytes written as escapes, so even a raw tab or line break is
                // refused.
                return fail("a string holds a control character");
            } else if (c < 0x80) {
                ++m_p;
            } else if (!skipUTF8()) {
                return false;
            }
        }
        if (escaped) {
            unescaped.append(run, m_p - run);
            // Each byte was checked or written by appendUTF8, so the conversion meets no malformed
            // sequence.
            out = QString::fromUtf8(unescaped);
        } else {
            out = QString::fromUtf8(run, m_p - run);
        }
        ++m_p; // the closing quote
        return true;
    }

    const char *m_begin;
    // The cursor shared by all the read methods. It may equal m_end, which is one past the last
    // byte, so it is compared with m_end before a new byte is read.
    const char *m_p;
    const char *m_end;
    QString m_error;
};

void appendNumber(QByteArray &out, double value)
{
    if (value == 0) {
        out += '0'; // also -0: JSON peers gain nothing from "-0"
        return;
    }
    // The shortest form of a double takes at most 24 characters. It may carry an exponent, as in
    // `1e+22`, which JSON allows and readNumber accepts.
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
    // A copy rather than a cast, as `p` may be unaligned. Byte order does not matter, since the
    // answer is only whether some byte matches.
    std::memcpy(&x, p, sizeof x);
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // Subtracting one from a zero byte sets its top bit, and `~v` discards bytes that had it set
    // before. A borrow can mark the byte above a zero one too, but nothing is marked when no byte
    // is zero, so the yes or no is exact.
    const auto hasZero = [](quint64 v) { return (v - ones) & ~v & highs; };
    // Bytes of 0x80 and above are UTF-8 and never escaped: masked out of
    // the control test by ~x.
    const quint64 control = (x - 0x2020202020202020ULL) & ~x & highs;
    // The multiplication repeats the character in all eight bytes, and the exclusive or turns each
    // matching byte into zero.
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
    // Start of the bytes not yet copied to `out`; everything before it is written already.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Eight bytes at a time while none is a control, a quote or a
        // backslash: texts are long and escapes rare.
        while (i + 8 <= size && !needsEscape(data + i))
            i += 8;
        // The steps of eight can land exactly on the end, where no byte is left to look at.
        if (i >= size)
            break;
        const char c = data[i];
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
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
    // The rest after the last escape, or the whole text when there was none.
    out.append(data + plain, size - plain);
    out += '"';
}

} // namespace

// A key given twice keeps its last value, and the members are later written in key order, not in
// the order given.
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

// The pointer leads into this value's own storage, so it must not be kept once the value is
// changed or destroyed. A member that is JSON null gives a pointer to it, while an absent one
// gives nullptr.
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

// An absent key, a value that is no object and a member that is null all look alike here; find()
// tells them apart.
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
    // The bound lies just under 2^63, about 9.223e18, so the conversion below cannot overflow. NaN
    // needs the isfinite test, as it compares false with any bound.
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
    return Reader(utf8.constBegin(), utf8.constEnd()).document();
}

// Writes depth first into the shared buffer. On false, `out` still holds the text written so far,
// so the caller must discard it.
bool JSONValue::appendTo(QByteArray &out) const
{
    switch (kind()) {
    case Kind::Bool:
        out += std::get<bool>(m_value) ? "true" : "false";
        return true;
    case Kind::Number: {
        const double value = std::get<double>(m_value);
        // JSON has no form for NaN or the infinities, so one of them anywhere fails the whole
        // tree.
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
    // The partial text is dropped: `[1, NaN]` comes out as `null`, not as an array with a gap.
    if (!appendTo(out))
        return QByteArrayLiteral("null");
    return out;
}

// Values of different kinds are unequal, with no conversion between them. Numbers compare as
// doubles do, so 0 equals -0 and a tree holding NaN does not equal its own copy.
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
        // The sizes must be compared first, since this form of std::equal takes the second range
        // to be as long as the first.
        return x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin());
    }
    case JSONValue::Kind::Object: {
        const auto &x = std::get<JSONValue::Object>(a.m_value);
        const auto &y = std::get<JSONValue::Object>(b.m_value);
        if (x.size() != y.size())
            return false;
        // Both maps run in key order, so equal objects match pair by pair. With the sizes equal,
        // testing `i` alone keeps `j` in range too.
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
    // Mixing in the kind first sets apart values that would otherwise add nothing, such as null,
    // an empty array and an empty object.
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

// Output through constData() ends at the first NUL byte, and the serialized text holds none,
// because appendString writes that character as an escape.
void PrintTo(const JSONValue &value, std::ostream *os)
{
    *os << value.serialized().constData();
}

QDebug operator<<(QDebug debug, const JSONValue &value)
{
    // Restores the stream's quoting and spacing on return, so that the settings made here do not
    // affect what the caller prints next.
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << value.serializedText();
    return debug;
}

} // namespace vesk
