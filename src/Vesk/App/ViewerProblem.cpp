/*
 * Chooses the symbol, texts and action of the viewer's problem pane from the alternative the
 * variant holds. Each method tests for some alternatives and treats the rest alike, so one added
 * to the variant would compile and get that common answer.
 */
#include "App/ViewerProblem.h"

namespace vesk {

QString ViewerProblem::symbol() const
{
    if (std::holds_alternative<PandocMissing>(value))
        return QStringLiteral("doc.badge.gearshape");
    return QStringLiteral("exclamationmark.triangle");
}

QString ViewerProblem::title() const
{
    if (std::holds_alternative<InstallFailed>(value))
        return QStringLiteral("Pandoc could not be installed");
    if (const auto *knit = std::get_if<KnitFailed>(&value))
        return QStringLiteral("\u201C") + knit->document + QStringLiteral("\u201D did not knit");
    return QStringLiteral("Pandoc is needed to knit");
}

QString ViewerProblem::text() const
{
    // An empty error gets a general sentence, so the pane is not left without a text.
    if (const auto *install = std::get_if<InstallFailed>(&value))
        return install->error.isEmpty() ? QStringLiteral("Homebrew reported an error.") : install->error;
    if (const auto *knit = std::get_if<KnitFailed>(&value))
        return knit->message;
    return QStringLiteral("R Markdown uses Pandoc to turn a report into HTML. Install it once, then the report "
                          "knits right away.");
}

QString ViewerProblem::actionTitle() const
{
    // The title and the symbol of the action test the same alternative, so both are set or both
    // are empty.
    return std::holds_alternative<PandocMissing>(value) ? QStringLiteral("Install Pandoc with Homebrew") : QString();
}

QString ViewerProblem::actionSymbol() const
{
    return std::holds_alternative<PandocMissing>(value) ? QStringLiteral("arrow.down.circle") : QString();
}

} // namespace vesk
