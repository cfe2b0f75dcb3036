/*
 * Derives a chip's text and symbol name, a hash and a printout from whichever alternative the
 * attachment's variant holds. Each visitor tests the types in turn and leaves `Saved` to the last
 * branch, so a new alternative would land there and compile only if it had the members used. The
 * printout is built from the label and symbol, not from the full contents.
 */
#include "Agents/AgentAttachment.h"

#include <ostream>

namespace vesk {

namespace {

// Live and restored attachments share this table: `symbol()` passes a fixed word for a live type
// and the stored word for a `Saved` one.
QString symbolForKindWord(const QString &kind)
{
    if (kind == u"error")
        return QStringLiteral("exclamationmark.triangle");
    if (kind == u"code")
        return QStringLiteral("text.alignleft");
    if (kind == u"object")
        return QStringLiteral("tablecells");
    if (kind == u"plot")
        return QStringLiteral("chart.xyaxis.line");
    // A stored word outside the four above still gets a symbol.
    return QStringLiteral("paperclip");
}

} // namespace

QString AgentAttachment::label() const
{
    return std::visit(
        [](const auto &k) -> QString {
            using T = std::decay_t<decltype(k)>;
            // "a\nb" holds one line feed and counts as 2 lines, "a\nb\n" as 3, and empty code as
            // "1 line".
            if constexpr (std::is_same_v<T, Code>) {
                // One more line than line feeds: a final line feed counts.
                const qsizetype lines = k.code.count(u'\n') + 1;
                return k.source + QStringLiteral(" · ") + QString::number(lines)
                    + (lines == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
            } else if constexpr (std::is_same_v<T, Object>) {
                return k.name;
            } else if constexpr (std::is_same_v<T, Plot>) {
                return QStringLiteral("Plot ") + QString::number(k.page);
            } else if constexpr (std::is_same_v<T, Error>) {
                return QStringLiteral("Last error");
            } else {
                // A `Saved` item no longer has the data to build a label from, so its stored text
                // is returned unchanged.
                return k.label;
            }
        },
        kind);
}

QString AgentAttachment::symbol() const
{
    return std::visit(
        [](const auto &k) -> QString {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, Code>)
                return symbolForKindWord(QStringLiteral("code"));
            else if constexpr (std::is_same_v<T, Object>)
                return symbolForKindWord(QStringLiteral("object"));
            else if constexpr (std::is_same_v<T, Plot>)
                return symbolForKindWord(QStringLiteral("plot"));
            else if constexpr (std::is_same_v<T, Error>)
                return symbolForKindWord(QStringLiteral("error"));
            else
                return symbolForKindWord(k.kind);
        },
        kind);
}

size_t qHash(const AgentAttachment::Kind &kind, size_t seed) noexcept
{
    // Mixing in the index first makes the hash depend on the type too, so an `Object` and another
    // alternative with equal contents start from different seeds.
    seed = qHashMulti(seed, kind.index());
    return std::visit(
        [seed](const auto &k) -> size_t {
            using T = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<T, AgentAttachment::Code>)
                return qHashMulti(seed, k.code, k.source);
            else if constexpr (std::is_same_v<T, AgentAttachment::Object>)
                return qHashMulti(seed, k.name);
            else if constexpr (std::is_same_v<T, AgentAttachment::Plot>)
                return qHashMulti(seed, k.page);
            else if constexpr (std::is_same_v<T, AgentAttachment::Error>)
                return qHashMulti(seed, k.info, k.code.value_or(QString()), k.code.has_value());
            else
                return qHashMulti(seed, k.kind, k.label);
        },
        kind);
}

size_t qHash(const AgentAttachment &attachment, size_t seed) noexcept
{
    // The `kind` is hashed through the overload above, so equal attachments get equal hashes.
    return qHashMulti(seed, attachment.id, attachment.kind);
}

void PrintTo(const AgentAttachment &attachment, std::ostream *os)
{
    *os << "attachment(" << attachment.label().toStdString() << ", " << attachment.symbol().toStdString() << ", "
        << attachment.id.toString().toStdString() << ")";
}

} // namespace vesk
