/*
 * Turns the program's arguments into a request and, for requests other than opening, into text and
 * an exit status. read() parses and stops at the first outcome that applies: a parse failure, then
 * help, then version, then the paths. answer() later turns the stored request into output. Both
 * fill their parser through describe(), so the accepted options and the help text come from the
 * same definitions.
 */
#include "Shell/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace vesk {

namespace {

const QStringList helpNames{QStringLiteral("h"), QStringLiteral("help")};
const QStringList versionNames{QStringLiteral("v"), QStringLiteral("version")};

// The options QGuiApplication and QApplication take for themselves; the
// desktop's session manager restarts a program with `-session`.
const char *const qtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                                      "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
                                      "geometry", "style", "stylesheet"};
const char *const qtFlagOptions[] = {"reverse", "widgetcount"};

void describe(QCommandLineParser &parser)
{
    // Qt's options are single words after one dash ("-style").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Vesk, an IDE for R with built-in AI agents.\n\n"
                       "A folder opens as the project and R starts there; files open as documents.\n"
                       "With a Vesk already running on this display, the paths go to it."));
    parser.addOption(QCommandLineOption(helpNames, QCoreApplication::translate("CommandLine", "Shows this help.")));
    parser.addOption(
        QCommandLineOption(versionNames, QCoreApplication::translate("CommandLine", "Shows the version of Vesk.")));
    // Unregistered, these would make parse() fail as unknown options. The value name makes the
    // parser take the next argument along: in "-style fusion a.R", a.R alone remains a path.
    for (const char *name : qtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Without a value name the next argument stays free: "-reverse a.R" still opens a.R.
    for (const char *name : qtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QCoreApplication::translate("CommandLine", "A project folder or a file to open."),
                                 QStringLiteral("[PATH…]"));
}

} // namespace

CommandLine CommandLine::read(const QStringList &arguments)
{
    CommandLine line;
    QCommandLineParser parser;
    describe(parser);
    // Comes before the help check, so "--help" beside an unknown option is reported as a mistake.
    if (!parser.parse(arguments)) {
        line.m_request = Request::mistake;
        line.m_mistake = parser.errorText();
        return line;
    }
    if (parser.isSet(helpNames.first())) {
        line.m_request = Request::help;
        return line;
    }
    if (parser.isSet(versionNames.first())) {
        line.m_request = Request::version;
        return line;
    }
    // Needs "://" after the scheme, so a file called "a:b.R" still counts as a path.
    static const QRegularExpression urlStart(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    for (const QString &argument : parser.positionalArguments()) {
        if (argument.isEmpty())
            continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                path = url.toLocalFile();
        } else if (urlStart.match(argument).hasMatch()) {
            line.m_skipped.append(argument);
            continue;
        }
        // Makes the path absolute and resolves "." and ".." by text alone, so the path need not
        // exist: from /work/x, "../y/./a.R" becomes /work/y/a.R.
        line.m_paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
    return line;
}

CommandLine::Answer CommandLine::answer() const
{
    switch (m_request) {
    case Request::open: return {};
    case Request::help: {
        // read() kept no parser, so a fresh one is described just for its help text.
        QCommandLineParser parser;
        describe(parser);
        return {0, parser.helpText(), {}};
    }
    case Request::version:
        return {0, QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                       QLatin1Char('\n'),
                {}};
    case Request::mistake:
        // A mistake goes to standard error with status 2, while help and version use standard
        // output and 0.
        return {2, {},
                QStringLiteral("vesk: %1\n").arg(m_mistake) +
                    QCoreApplication::translate("CommandLine", "Try 'vesk --help' for the command line.\n")};
    }
    return {};
}

} // namespace vesk
