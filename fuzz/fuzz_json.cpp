// Feeds arbitrary bytes to the JSON reader and to nlohmann's parser, the
// reference for what RFC 8259 accepts. Checks:
// - both accept the same texts, but for nesting past the reader's depth
//   limit and numbers past a double's range, which the reader refuses, and
//   text after a NUL byte, which nlohmann does not read;
// - what both accept reads as the same value;
// - an accepted value written out reads back as itself.
#include "JSONValue.h"

#include "FuzzCuts.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

using namespace vesk;

namespace {

// Deeper than this the reader refuses, nlohmann does not.
int depthOf(const nlohmann::json &value)
{
    int deepest = 0;
    if (value.is_array() || value.is_object()) {
        for (const auto &element : value)
            deepest = std::max(deepest, depthOf(element));
        return deepest + 1;
    }
    return 0;
}

JSONValue converted(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null: return JSONValue();
    case nlohmann::json::value_t::boolean: return JSONValue(value.get<bool>());
    case nlohmann::json::value_t::number_integer: return JSONValue(double(value.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned: return JSONValue(double(value.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: return JSONValue(value.get<double>());
    case nlohmann::json::value_t::string: {
        const auto &text = value.get_ref<const std::string &>();
        return JSONValue(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    case nlohmann::json::value_t::array: {
        JSONValue::Array array;
        for (const auto &element : value)
            array.append(converted(element));
        return JSONValue(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        JSONValue::Object object;
        for (auto it = value.begin(); it != value.end(); ++it)
            object.insert(QString::fromUtf8(it.key().data(), qsizetype(it.key().size())), converted(it.value()));
        return JSONValue(std::move(object));
    }
    default: return JSONValue();
    }
}

bool finiteEverywhere(const nlohmann::json &value)
{
    if (value.is_number_float())
        return std::isfinite(value.get<double>());
    if (value.is_array() || value.is_object()) {
        for (const auto &element : value)
            if (!finiteEverywhere(element))
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<JSONValue> read = JSONValue::parse(text);
    // A NUL byte is never JSON; nlohmann ends its input there.
    if (std::memchr(data, 0, size)) {
        FUZZ_CHECK(!read.has_value(), "the reader accepted a NUL byte");
        return 0;
    }
    // nlohmann keeps the later of two equal keys, as the reader does.
    const nlohmann::json reference = nlohmann::json::parse(data, data + size, nullptr, false);
    if (reference.is_discarded()) {
        FUZZ_CHECK(!read.has_value(), "the reader accepted what the reference refuses");
        return 0;
    }
    if (!read) {
        FUZZ_CHECK(depthOf(reference) > 512 || !finiteEverywhere(reference),
                   "the reader refused what the reference accepts");
        return 0;
    }
    FUZZ_CHECK(*read == converted(reference), "the reader read another value than the reference");
    const Result<JSONValue> again = JSONValue::parse(read->serialized());
    FUZZ_CHECK(again.has_value() && *again == *read, "a value written out does not read back as itself");
    return 0;
}
