/*
 * Ties every kind of session event to its payload type, and decodes, compares and prints the
 * payloads. kind() is a mere cast of the variant's index, so the compile-time checks here hold the
 * order of Kind and the order of Value together, and the table of names is built along the same
 * indices. The fromEvent() functions turn a kernel frame into a payload: some return nothing when
 * a member they need is absent, others put a default in its place. Comparison and printing then go
 * by the payload the variant holds.
 */
#include "R/SessionEvent.h"

#include "Check.h"
#include "Overloaded.h"

#include <array>
#include <cstddef>
#include <ostream>
#include <utility>

namespace vesk {

namespace {

template <std::size_t... I>
constexpr bool kindsFollowValue(std::index_sequence<I...>)
{
    return ((std::variant_alternative_t<I, SessionEvent::Value>::kind == SessionEvent::Kind(I)) && ...);
}
// The sizes need a check of their own: the one below looks at the first kindCount payloads only
// and would not notice another appended to Value.
static_assert(std::variant_size_v<SessionEvent::Value> == SessionEvent::kindCount, "every kind has its payload");
static_assert(kindsFollowValue(std::make_index_sequence<SessionEvent::kindCount>()), "the payloads follow the kinds");

template <std::size_t... I>
constexpr std::array<const char *, sizeof...(I)> namesOfKinds(std::index_sequence<I...>)
{
    return {std::variant_alternative_t<I, SessionEvent::Value>::name...};
}
constexpr auto kindNames = namesOfKinds(std::make_index_sequence<SessionEvent::kindCount>());

// A path as it is, anything else as a URL; text that is no valid URL is
// taken for a path.
QUrl urlOfKernelText(const QString &text)
{
    // Paths are picked out first, because a text like "/tmp/a.html" also parses as a valid URL,
    // only one without a scheme.
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    // The default, tolerant mode would mend stray characters such as spaces; strict mode calls
    // such text invalid, which sends it to the path branch.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl::fromLocalFile(text);
}

} // namespace

std::optional<SessionEvent::Ready> SessionEvent::Ready::fromEvent(const JSONValue &event)
{
    // No frame is refused here: what a sparse one yields is up to RInfo::fromReadyEvent().
    return Ready{RInfo::fromReadyEvent(event)};
}

std::optional<SessionEvent::Message> SessionEvent::Message::fromEvent(const JSONValue &event)
{
    // The text is all a message has, so a frame without it gives nothing, not an empty message.
    std::optional<QString> text = event[u"text"].string();
    if (!text)
        return std::nullopt;
    return Message{std::move(*text)};
}

std::optional<SessionEvent::Warning> SessionEvent::Warning::fromEvent(const JSONValue &event)
{
    // Unlike a message, a warning survives without its text, which is then empty. The call stays
    // optional, so that "no call" remains distinct from an empty one.
    return Warning{event[u"text"].string().value_or(QString()), event[u"call"].string()};
}

std::optional<SessionEvent::Error> SessionEvent::Error::fromEvent(const JSONValue &event)
{
    return Error{RErrorInfo::fromErrorEvent(event)};
}

std::optional<SessionEvent::Plot> SessionEvent::Plot::fromEvent(const JSONValue &event)
{
    // Without a whole page number there is no page to refer to, so the frame is refused. A "new"
    // that is absent or no boolean counts as false: a page drawn on again.
    const std::optional<qint64> page = event[u"page"].toInt();
    if (!page)
        return std::nullopt;
    return Plot{*page, event[u"new"].boolean().value_or(false)};
}

std::optional<SessionEvent::View> SessionEvent::View::fromEvent(const JSONValue &event)
{
    // Both members fall back to empty text, so a frame is never refused and receivers have to
    // expect an empty expression or title.
    return View{event[u"expr"].string().value_or(QString()), event[u"title"].string().value_or(QString())};
}

std::optional<SessionEvent::OpenFile> SessionEvent::OpenFile::fromEvent(const JSONValue &event)
{
    const std::optional<QString> path = event[u"path"].string();
    // An empty path is refused like a missing one, since the URL made from it would name no file.
    if (!path || path->isEmpty())
        return std::nullopt;
    return OpenFile{QUrl::fromLocalFile(*path)};
}

std::optional<SessionEvent::Browse> SessionEvent::Browse::fromEvent(const JSONValue &event)
{
    // Only a missing or non-text member is refused; the text itself may be a URL or a path.
    const std::optional<QString> url = event[u"url"].string();
    if (!url)
        return std::nullopt;
    return Browse{urlOfKernelText(*url)};
}

std::optional<SessionEvent::Viewer> SessionEvent::Viewer::fromEvent(const JSONValue &event)
{
    // The same rules as for Browse; the type of the payload alone tells the two events apart.
    const std::optional<QString> url = event[u"url"].string();
    if (!url)
        return std::nullopt;
    return Viewer{urlOfKernelText(*url)};
}

// These operators name their fields one by one. A field added to a payload has to be added here as
// well, or two events that differ only in it compare equal.
bool operator==(const SessionEvent::Ready &a, const SessionEvent::Ready &b) { return a.info == b.info; }
bool operator==(const SessionEvent::ExecStarted &a, const SessionEvent::ExecStarted &b)
{
    return a.id == b.id && a.code == b.code && a.origin == b.origin;
}
bool operator==(const SessionEvent::Output &a, const SessionEvent::Output &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Stderr &a, const SessionEvent::Stderr &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Echo &a, const SessionEvent::Echo &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Message &a, const SessionEvent::Message &b) { return a.text == b.text; }
bool operator==(const SessionEvent::Warning &a, const SessionEvent::Warning &b)
{
    return a.text == b.text && a.call == b.call;
}
bool operator==(const SessionEvent::Error &a, const SessionEvent::Error &b) { return a.error == b.error; }
bool operator==(const SessionEvent::Plot &a, const SessionEvent::Plot &b)
{
    return a.page == b.page && a.isNew == b.isNew;
}
// The way to the listing counts too: the same state with known changes and with none given makes
// two unequal events.
bool operator==(const SessionEvent::State &a, const SessionEvent::State &b)
{
    return a.state == b.state && a.changes == b.changes;
}
bool operator==(const SessionEvent::View &a, const SessionEvent::View &b)
{
    return a.expr == b.expr && a.title == b.title;
}
bool operator==(const SessionEvent::OpenFile &a, const SessionEvent::OpenFile &b) { return a.file == b.file; }
bool operator==(const SessionEvent::Browse &a, const SessionEvent::Browse &b) { return a.url == b.url; }
bool operator==(const SessionEvent::Viewer &a, const SessionEvent::Viewer &b) { return a.url == b.url; }
bool operator==(const SessionEvent::Debug &a, const SessionEvent::Debug &b)
{
    return a.frames == b.frames && a.variables == b.variables;
}
bool operator==(const SessionEvent::DebugLocation &a, const SessionEvent::DebugLocation &b)
{
    return a.file == b.file && a.line == b.line;
}
bool operator==(const SessionEvent::ExecFinished &a, const SessionEvent::ExecFinished &b)
{
    return a.id == b.id && a.result == b.result;
}
bool operator==(const SessionEvent::Exited &a, const SessionEvent::Exited &b)
{
    return a.reason == b.reason && a.byQuitting == b.byQuitting && a.started == b.started;
}
bool operator==(const SessionEvent::StartupStalled &a, const SessionEvent::StartupStalled &b)
{
    return a.output == b.output && a.readingKernel == b.readingKernel;
}

// The variant compares its index before the payloads, so an Output and an Echo with the same text
// are not equal.
bool operator==(const SessionEvent &a, const SessionEvent &b) { return a.m_value == b.m_value; }

const char *kindName(SessionEvent::Kind kind)
{
    // A cast can give a Kind a number past the last enumerator, and the index below has to stay
    // within the table.
    VESK_CHECK(std::size_t(kind) < kindNames.size(), return "?");
    return kindNames[std::size_t(kind)];
}

void PrintTo(const SessionEvent &event, std::ostream *os)
{
    using E = SessionEvent;
    *os << kindName(event.kind());
    // There is no catch-all: std::visit compiles only when every payload type finds a handler, so
    // a new kind cannot be forgotten here. A warning "x" without a call prints as warning(x, -),
    // and a new page 3 as plot(3, new).
    std::visit(Overloaded{
                   [os](const OneOf<E::Output, E::Stderr, E::Echo, E::Message> auto &payload) {
                       *os << "(" << payload.text.toStdString() << ")";
                   },
                   [os](const E::Warning &payload) {
                       *os << "(" << payload.text.toStdString() << ", " << payload.call.value_or("-").toStdString()
                           << ")";
                   },
                   [os](const E::ExecStarted &payload) {
                       *os << "(" << payload.id.toStdString() << ", " << payload.code.toStdString() << ")";
                   },
                   [os](const E::ExecFinished &payload) {
                       *os << "(" << payload.id.toStdString() << ", ";
                       PrintTo(payload.result, os);
                       *os << ")";
                   },
                   [os](const E::Error &payload) {
                       *os << "(";
                       PrintTo(payload.error, os);
                       *os << ")";
                   },
                   [os](const E::Exited &payload) {
                       *os << "(" << payload.reason.toStdString() << ", "
                           << (payload.byQuitting ? "quitting" : "not quitting") << (payload.started ? "" : ", never started")
                           << ")";
                   },
                   [os](const E::DebugLocation &payload) {
                       *os << "(" << payload.file.toStdString() << "#" << payload.line << ")";
                   },
                   [os](const E::Plot &payload) {
                       *os << "(" << payload.page << (payload.isNew ? ", new" : "") << ")";
                   },
                   [os](const E::View &payload) {
                       *os << "(" << payload.expr.toStdString() << ", " << payload.title.toStdString() << ")";
                   },
                   [os](const E::OpenFile &payload) { *os << "(" << payload.file.toString().toStdString() << ")"; },
                   [os](const OneOf<E::Browse, E::Viewer> auto &payload) {
                       *os << "(" << payload.url.toString().toStdString() << ")";
                   },
                   [os](const E::StartupStalled &payload) {
                       *os << "(" << payload.output.toStdString() << (payload.readingKernel ? ", reading the kernel" : "")
                           << ")";
                   },
                   // The name says enough.
                   [](const OneOf<E::Ready, E::State, E::Debug, E::Interrupted, E::Prompted> auto &) {},
               },
               event.m_value);
}

} // namespace vesk
