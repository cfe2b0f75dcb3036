/*
 * Looks for the claude executable in three ways. locate tries a preferred path and then fixed
 * install places, onPath walks the folders of a PATH value, and loginShellLookup asks a shell that
 * has read the user's start-up files. The shell runs probeCommand, and parseShellOutput finds the
 * answer in its output by the marker, so the text printed by the one must contain the marker the
 * other searches for. An empty optional means nothing was found.
 */
#include "Agents/ClaudeCLILocator.h"

#include "Agents/CommandOutput.h"
#include "GraphemeText.h"
#include "PathText.h"

#include <QFileInfo>

namespace vesk {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// A carriage return and a line feed count as two breaks, so "a\r\nb" gives "a", "" and "b". The
// extra empty line has no marker, and parseShellOutput skips it.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

} // namespace

QStringList ClaudeCLILocator::candidates(const QString &home)
{
    return {
        home + QStringLiteral("/.local/bin/claude"),
        home + QStringLiteral("/.claude/local/claude"),
        home + QStringLiteral("/.npm-global/bin/claude"),
        home + QStringLiteral("/.volta/bin/claude"),
        home + QStringLiteral("/.bun/bin/claude"),
        home + QStringLiteral("/Library/pnpm/claude"),
        home + QStringLiteral("/.local/share/pnpm/claude"),
        QStringLiteral("/opt/homebrew/bin/claude"),
        QStringLiteral("/usr/local/bin/claude"),
    };
}

// The first executable path wins, so the order is the priority. A preferred path that is blank or
// not executable does not end the search; the candidates still follow.
std::optional<QString> ClaudeCLILocator::locate(const std::optional<QString> &preferred, const QString &home,
                                                const std::function<bool(const QString &)> &isExecutable)
{
    QStringList paths;
    if (preferred) {
        const QString path = GraphemeText::trimmedBlanks(*preferred);
        if (!path.isEmpty())
            paths << PathText::expandingTilde(path, home);
    }
    paths << candidates(home);
    for (const QString &path : paths) {
        if (isExecutable(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> ClaudeCLILocator::onPath(const QString &pathVariable,
                                                const std::function<bool(const QString &)> &isExecutable)
{
    for (const QString &folder : pathVariable.split(QLatin1Char(':'))) {
        // Empty and relative entries, which a shell would resolve against the current folder, are
        // skipped.
        if (!folder.startsWith(QLatin1Char('/')))
            continue;
        const QString path = folder.endsWith(QLatin1Char('/')) ? folder + QStringLiteral("claude")
                                                                : folder + QStringLiteral("/claude");
        if (isExecutable(path))
            return path;
    }
    return std::nullopt;
}

QString ClaudeCLILocator::probeCommand()
{
    // The leading line break puts the marker on a fresh line even if a start-up file printed text
    // without ending it.
    return QStringLiteral(R"probe(printf '\n__vesk_claude__=%s\n' "$(command -v claude)")probe");
}

std::optional<QString> ClaudeCLILocator::loginShellLookup(double timeoutSeconds,
                                                          const QProcessEnvironment &environment)
{
    QStringList shells;
    const QString shell = environment.value(QStringLiteral("SHELL"));
    // SHELL is used only when it is a zsh or bash; /bin/zsh follows unless it is already listed.
    // At most two shells run, each with the full timeoutSeconds.
    if (shell.endsWith(u"/zsh") || shell.endsWith(u"/bash"))
        shells << shell;
    if (!shells.contains(QStringLiteral("/bin/zsh")))
        shells << QStringLiteral("/bin/zsh");
    const QString home = environment.value(QStringLiteral("HOME"));

    for (const QString &candidate : shells) {
        if (!isExecutableFile(candidate))
            continue;
        const Result<QString> output = CommandOutput::run(
            candidate, {QStringLiteral("-lic"), probeCommand()}, environment, timeoutSeconds);
        if (!output)
            continue;
        const std::optional<QString> path = parseShellOutput(*output, home);
        if (path && isExecutableFile(*path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> ClaudeCLILocator::parseShellOutput(const QString &output, const QString &home)
{
    const QString markerText = QString::fromUtf16(marker);
    const QStringList lines = splitLines(output);
    // Searched from the end, because start-up files print before the command runs. The last line
    // with the marker decides, even when it holds no usable path.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const qsizetype at = it->indexOf(markerText);
        if (at < 0)
            continue;
        QString value = GraphemeText::trimmedBlanks(it->mid(at + markerText.size()));
        // An alias is answered with its definition: alias claude='~/bin/claude' is cut after the
        // first equals sign and stripped of its quotes, and the next step puts the home folder in
        // place of the tilde.
        if (value.startsWith(u"alias ") && value.contains(u'=')) {
            value = GraphemeText::trimmed(value.mid(value.indexOf(u'=') + 1),
                                          [](QChar c) { return c == u'\'' || c == u'"' || c == u' '; });
        }
        if (value.startsWith(u"~/"))
            value = home + value.mid(1);
        if (value.startsWith(u'/'))
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vesk
