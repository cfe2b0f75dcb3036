/*
 * Turns a JSON frame into the one case of KernelEvent::Value whose wireName equals the frame's
 * "type". decodeFrame calls decode, which reads the type and hands over to decodeCase; that walks
 * the variant's cases at compile-time indices and calls the matching fromEvent. The variant is
 * therefore the whole dispatch table, and the static assertions check it, so a new frame needs
 * only a case with a wireName and a fromEvent.
 */
#include "R/KernelEvent.h"

#include "R/REnvObject.h"
#include "R/RFrame.h"
#include "R/RSessionError.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vesk {

namespace {

// What a type must offer to be a case: a wireName and a fromEvent that returns an optional of that
// very type.
template <typename T>
concept FromKernel = requires(const JSONValue &event) {
    { T::wireName } -> std::convertible_to<std::string_view>;
    { T::fromEvent(event) } -> std::same_as<std::optional<T>>;
};

// Declared without a body, so using it with anything but a std::variant does not compile.
template <typename T, typename Variant>
struct IsCaseOf;
template <typename T, typename... Cases>
struct IsCaseOf<T, std::variant<Cases...>> : std::bool_constant<(std::is_same_v<T, Cases> || ...)> {};

template <std::size_t... I>
constexpr bool casesDecode(std::index_sequence<I...>)
{
    return (FromKernel<std::variant_alternative_t<I, KernelEvent::Value>> && ...);
}

template <std::size_t... I>
constexpr bool wireNamesDiffer(std::index_sequence<I...>)
{
    // Compares each pair once. With two equal names decodeCase would stop at the first, and the
    // second case could never be reached.
    const std::string_view names[] = {std::variant_alternative_t<I, KernelEvent::Value>::wireName...};
    for (std::size_t i = 0; i < sizeof...(I); ++i) {
        for (std::size_t j = i + 1; j < sizeof...(I); ++j) {
            if (names[i] == names[j])
                return false;
        }
    }
    return true;
}

// A payload of R's events that decodes itself from a frame is a row here.
template <std::size_t... I>
constexpr bool framesListed(std::index_sequence<I...>)
{
    // Reads as an implication: a payload without a wireName and fromEvent passes, one that has
    // both must also be in KernelEvent::Value. Otherwise its frames would be dropped as unknown.
    return ((!FromKernel<std::variant_alternative_t<I, SessionEvent::Value>>
             || IsCaseOf<std::variant_alternative_t<I, SessionEvent::Value>, KernelEvent::Value>::value)
            && ...);
}

constexpr auto kernelCases = std::make_index_sequence<std::variant_size_v<KernelEvent::Value>>();
static_assert(casesDecode(kernelCases), "every case names its frame and decodes it");
static_assert(wireNamesDiffer(kernelCases), "one case a frame type");
static_assert(framesListed(std::make_index_sequence<SessionEvent::kindCount>()),
              "every SessionEvent payload with a frame of its own is a case");

template <std::size_t... I>
std::optional<KernelEvent> decodeCase(const QString &type, const JSONValue &event, std::index_sequence<I...>)
{
    std::optional<KernelEvent> decoded;
    const auto tryCase = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
        using Case = std::variant_alternative_t<Index, KernelEvent::Value>;
        // Returning false lets the fold below go on to the next case.
        if (type != QLatin1StringView(Case::wireName.data(), qsizetype(Case::wireName.size())))
            return false;
        if (std::optional<Case> value = Case::fromEvent(event))
            decoded.emplace(KernelEvent::Value(std::in_place_index<Index>, std::move(*value)));
        // True even when fromEvent refused the frame: the name has matched, so the fold stops and
        // decoded stays empty.
        return true;
    };
    (tryCase(std::integral_constant<std::size_t, I>()) || ...);
    return decoded;
}

} // namespace

std::optional<KernelEvent::Response> KernelEvent::Response::fromEvent(const JSONValue &event)
{
    // Without an identifier the answer cannot be matched to a request, so the frame is refused.
    std::optional<QString> id = event[u"id"].string();
    if (!id)
        return std::nullopt;
    // A ticket is looked for first, so "error" and "result" are not read in a pending answer; a
    // missing "pid" gives 0.
    if (std::optional<QString> ticket = event[u"pending"].string())
        return Response{std::move(*id), JSONValue(), std::move(ticket), event[u"pid"].toInt().value_or(0)};
    const JSONValue *error = event.find(u"error");
    if (error && error->string())
        return Response{std::move(*id), RSessionError::rError(*error->string()).toError()};
    // An error that is neither text nor null, such as true, still fails the request, with a
    // generic message. A null error counts as none and leads on to the result.
    if (error && !error->isNull())
        return Response{std::move(*id), RSessionError::rError(QStringLiteral("Error")).toError()};
    const JSONValue *result = event.find(u"result");
    return Response{std::move(*id), result ? *result : JSONValue()};
}

std::optional<KernelEvent::Done> KernelEvent::Done::fromEvent(const JSONValue &event)
{
    // Only an explicit false means failure; a missing "ok" counts as success.
    return Done{event[u"ok"].boolean() != false};
}

std::optional<KernelEvent::Input> KernelEvent::Input::fromEvent(const JSONValue &event)
{
    std::optional<RInputRequest> request = RInputRequest::fromEvent(event);
    if (!request)
        return std::nullopt;
    return Input{*request};
}

std::optional<KernelEvent::State> KernelEvent::State::fromEvent(const JSONValue &event)
{
    const JSONValue *state = event.find(u"state");
    if (!state)
        return std::nullopt;
    return State{RDecodedState::decode(*state)};
}

std::optional<KernelEvent::Debug> KernelEvent::Debug::fromEvent(const JSONValue &event)
{
    // The stop is reported even when a part is absent or does not decode: frames and variables are
    // read independently, and a bad one keeps its default.
    Debug debug;
    if (const JSONValue *calls = event.find(u"calls")) {
        if (Result<QList<RFrame>> frames = RFrame::listFromJson(*calls))
            debug.stop.frames = std::move(*frames);
    }
    if (const JSONValue *vars = event.find(u"vars")) {
        if (Result<QList<REnvObject>> variables = REnvObject::listFromJson(*vars))
            debug.stop.variables = std::move(*variables);
    }
    return debug;
}

std::optional<KernelEvent::Paused> KernelEvent::Paused::fromEvent(const JSONValue &event)
{
    const std::optional<QString> file = event[u"file"].string();
    const std::optional<double> line = event[u"line"].number();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound keeps the conversion to qint64 in range; a line of 12.7 becomes 12, and 0 is
    // refused.
    if (!file || !line || !(*line >= 1 && *line < 9e15))
        return std::nullopt;
    return Paused{SessionEvent::DebugLocation{*file, qint64(*line)}};
}

std::optional<KernelEvent> KernelEvent::decode(const JSONValue &event)
{
    const std::optional<QString> type = event[u"type"].string();
    if (!type)
        return std::nullopt;
    return decodeCase(*type, event, kernelCases);
}

std::shared_ptr<const RDecodedEvent> KernelEvent::decodeFrame(JSONValue &event)
{
    std::optional<KernelEvent> decoded = decode(event);
    if (!decoded)
        return nullptr;
    // Cleared only after decoding has succeeded, because the caller still needs the frame when
    // null is returned.
    event = JSONValue();
    return std::make_shared<const KernelEvent>(std::move(*decoded));
}

} // namespace vesk
