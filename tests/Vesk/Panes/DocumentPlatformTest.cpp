#include "Panes/DocumentPlatform.h"

#include "DocumentFixture.h"

#include <QMimeDatabase>

using namespace vesk;

namespace {

// Points the user's desktop settings at a folder of its own while it lives.
// The system's data folders stay: the MIME database lives there.
struct DesktopEnvironment {
    static constexpr const char *names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS"};
    QTemporaryDir folder;
    QList<QByteArray> old;

    DesktopEnvironment()
    {
        const QStringList folders = {QStringLiteral("config"), QStringLiteral("data"), QStringLiteral("system-config")};
        for (int i = 0; i < 3; ++i) {
            old.append(qgetenv(names[i]));
            qputenv(names[i], folder.filePath(folders[i]).toUtf8());
        }
    }
    ~DesktopEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            restore(names[i], old[i]);
    }
    static void restore(const char *name, const QByteArray &value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    void write(const QString &name, const QByteArray &text) const
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

} // namespace

TEST(DocumentPlatform, AsksTheDesktopWhichApplicationOpensAFile)
{
    DesktopEnvironment desktop;
    const QString file = desktop.folder.filePath(QStringLiteral("table.ods"));
    const QByteArray type = QMimeDatabase().mimeTypeForFile(file).name().toUtf8();
    ASSERT_FALSE(type.isEmpty());

    desktop.write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\n" + type + "=org.example.Sheets.desktop\n");
    desktop.write(QStringLiteral("data/applications/org.example.Sheets.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Sheets\nExec=true %f\nMimeType=" + type + ";\n");
    EXPECT_EQ(DocumentPlatform::desktopDefaultApplication(file), QStringLiteral("org.example.Sheets.desktop"));
}
