// `vesk [PATH…]` read as the executable reads it, before the application
// object: what each command line asks for, and what is printed for it.
#include "Shell/AppIdentity.h"
#include "Shell/CommandLine.h"

#include "BuildPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace vesk;
using Request = CommandLine::Request;

namespace {

// Puts the program name in front, since the reader takes the whole argument list as a process
// receives it. With no arguments the list is still one entry long, `vesk`, not empty.
QStringList launch(const QStringList &arguments)
{
    return QStringList{QStringLiteral("vesk")} + arguments;
}

// Works out the expected path from the folder the test happens to run in, so the relative cases
// hold wherever the tests are started. It joins without cleaning up `..`, so pass plain names
// only.
QString here(const QString &name)
{
    return QDir::current().absoluteFilePath(name);
}

// The application's name, version and entry for one test, put back after.
struct NamedApplication {
    // These initialisers run in declaration order before the constructor body, so they hold the
    // old values by the time AppIdentity::name() overwrites them.
    QString name = QCoreApplication::applicationName();
    QString version = QCoreApplication::applicationVersion();
    QString desktopFile = QGuiApplication::desktopFileName();
    explicit NamedApplication(const QString &asVersion) { AppIdentity::name(asVersion); }
    // The three values are process-wide, so without this a later test would see this one's name
    // and version. It also runs when a failed ASSERT returns early from the test.
    ~NamedApplication()
    {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
        QGuiApplication::setDesktopFileName(desktopFile);
    }
};

} // namespace

TEST(CommandLine, ReadsWhatEachLaunchAsks)
{
    struct Case {
        const char *name;
        QStringList arguments;
        Request request;
        // Absolute and in the order given. Empty for help, version and mistake, even when the
        // command line also names a file such as `x.R`.
        QStringList paths;
        // Arguments left unopened, spelled as they were typed; they do not turn the request into a
        // mistake.
        QStringList skipped;
    };
    // The same word can change meaning with its place: `-x` alone is a mistake, but after `--` it
    // is a file name. In the Qt case `-style` and `-session` each take the next word, `-reverse`
    // takes none and `--platform=xcb` carries its own, which leaves just `x.R`. An empty argument
    // yields no path.
    const Case cases[] = {
        {"no arguments", {}, Request::open, {}, {}},
        {"paths against the working folder", {"project", "/tmp/a/../b.R", ""}, Request::open,
         {here("project"), "/tmp/b.R"}, {}},
        {"a file URL, as %U passes it", {"file:///tmp/my%20analysis.Rmd"}, Request::open, {"/tmp/my analysis.Rmd"}, {}},
        {"a colon is part of a name", {"notes:v2.R"}, Request::open, {here("notes:v2.R")}, {}},
        {"a remote URL is not opened", {"sftp://host/a.R", "b.R"}, Request::open, {here("b.R")}, {"sftp://host/a.R"}},
        {"after --, a dash starts a name", {"--", "--draft.R", "-x"}, Request::open, {here("--draft.R"), here("-x")}, {}},
        // The desktop's session manager restarts a program with -session.
        {"Qt's own options are Qt's", {"-style", "fusion", "-session", "1f2e", "x.R", "-reverse", "--platform=xcb"},
         Request::open, {here("x.R")}, {}},
        {"--help", {"--help", "x.R"}, Request::help, {}, {}},
        {"-h", {"-h"}, Request::help, {}, {}},
        {"--version", {"--version"}, Request::version, {}, {}},
        {"-v", {"x.R", "-v"}, Request::version, {}, {}},
        {"an unknown option", {"--foo", "x.R"}, Request::mistake, {}, {}},
        {"an unknown short option", {"-x"}, Request::mistake, {}, {}},
        {"Qt's option without its value", {"-session"}, Request::mistake, {}, {}},
        {"a flag given a value", {"--help=yes"}, Request::mistake, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = CommandLine::read(launch(c.arguments));
        EXPECT_EQ(line.request(), c.request);
        EXPECT_EQ(line.paths(), c.paths);
        EXPECT_EQ(line.skipped(), c.skipped);
        // Checked both ways: a mistake must come with a message, and any other request must leave
        // it empty.
        EXPECT_EQ(line.mistake().isEmpty(), c.request != Request::mistake);
    }
}

TEST(CommandLine, AnswersOnTheRightStreamWithItsStatus)
{
    // Needs a variable: an unnamed temporary would put the old version back before the answers
    // below are built.
    const NamedApplication named(QStringLiteral("9.8.7"));

    const CommandLine::Answer version = CommandLine::read(launch({"--version"})).answer();
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, QStringLiteral("Vesk 9.8.7\n"));
    EXPECT_EQ(version.standardError, QString());

    const CommandLine::Answer help = CommandLine::read(launch({"--help"})).answer();
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.standardOutput.contains(QStringLiteral("[options] [PATH…]"))) << help.standardOutput.toStdString();
    EXPECT_TRUE(help.standardOutput.contains(QStringLiteral("-v, --version"))) << help.standardOutput.toStdString();
    EXPECT_TRUE(help.standardOutput.contains(QStringLiteral("files open as documents")));
    // Qt's own options work but are not Vesk's to list.
    EXPECT_FALSE(help.standardOutput.contains(QStringLiteral("session"))) << help.standardOutput.toStdString();
    EXPECT_EQ(help.standardError, QString());

    const CommandLine::Answer mistake = CommandLine::read(launch({"--foo"})).answer();
    // Any non-zero status will do; the text and its stream are what is fixed exactly.
    EXPECT_NE(mistake.status, 0);
    EXPECT_EQ(mistake.standardOutput, QString());
    EXPECT_EQ(mistake.standardError,
              QStringLiteral("vesk: Unknown option 'foo'.\nTry 'vesk --help' for the command line.\n"));

    // Opening files is no failure, so its status is 0 as well.
    EXPECT_EQ(CommandLine::read(launch({"x.R"})).answer().status, 0);
}

TEST(AppIdentity, NamesTheWindowClassAndEntryTheDesktopMatches)
{
    const NamedApplication named(QStringLiteral("1.2.3"));
    // packaging/vesk.desktop: StartupWMClass=Vesk (X11 takes the class
    // from the name), and the entry's own name.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vesk"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.2.3"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("vesk"));
    // The desktop file name carries no suffix, so `vesk` becomes `packaging/vesk.desktop` under
    // the source folder. Renaming either side alone fails here.
    EXPECT_TRUE(QFileInfo::exists(vesk::test::sourceDir() + QStringLiteral("/packaging/")
                                  + QGuiApplication::desktopFileName() + QStringLiteral(".desktop")));

    // The compiled-in icon draws: a missing resource would leave the
    // window with the generic one.
    const QIcon icon = AppIdentity::icon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(48, 48).toImage();
    // An icon may give a smaller pixmap than asked for, so the size is settled before pixels are
    // read at fixed positions.
    ASSERT_EQ(image.size(), QSize(48, 48));
    // A clear corner and a solid centre show that the picture was really drawn with its
    // transparency; a blank or fully filled image would fail one of the two.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(24, 24)), 255);
}
