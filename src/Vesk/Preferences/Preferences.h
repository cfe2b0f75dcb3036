#pragma once

#include "Preferences/AgentOverride.h"
#include "Preferences/AppAppearance.h"
#include "FailureNotice.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace vesk {

// One stored preference with its kind. Integers and doubles are distinct
// kinds, as are strings and binary data, because readers fall back when a
// value has the wrong kind.
using PreferenceValue = std::variant<bool, qint64, double, QString, QStringList, QByteArray>;

// The user's preferences: a flat set of keys, persisted as JSON with a kind
// tag per value (the INI form of QSettings would hand every value back as
// text). Registered defaults live in memory for the run and are never
// written. Main thread only. Every write emits changed().
class Preferences : public QObject {
    Q_OBJECT

public:
    // The file "preferences.json" in the application's data folder.
    static QString defaultFilePath();

    explicit Preferences(const QString &filePath = defaultFilePath(), QObject *parent = nullptr);

    // The fifteen registered defaults, in order of registration.
    static QList<std::pair<QString, PreferenceValue>> registeredDefaults();
    // Registers them for this run; done once, before anything reads.
    void registerDefaults();

    // The stored value, else the registered one.
    std::optional<PreferenceValue> object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).has_value(); }

    // Typed accessors, converting as the platform's user-defaults store
    // does: missing gives false, 0, 0.0 or nothing.
    bool boolValue(const QString &key) const;
    qint64 integer(const QString &key) const;
    double doubleValue(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QStringList> stringArray(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;

    void set(const QString &key, PreferenceValue value);
    void remove(const QString &key);

    // Readers of individual keys, each with its own fallback, which also
    // stands in for a number outside the key's range.
    double editorFontSize() const;
    double consoleFontSize() const;
    bool agentAutoRun() const;
    bool restoreProject() const;
    // Milliseconds; negative turns hover information off.
    qint64 hoverDelay() const;
    bool modernPlots() const;
    bool showAgentCosts() const;
    qint64 tabWidth() const;
    bool showLineNumbers() const;
    bool highlightCurrentLine() const;
    bool autoCloseBrackets() const;
    QString cranMirror() const;
    qint64 digits() const;
    QString agentLanguage() const;
    QString agentModel() const;
    // Empty: find R automatically.
    QString rPath() const;
    QString startupCode() const;
    QString claudePath() const;
    QString agentEffort() const;
    QString agentInstructions() const;
    bool showWorkspaceChanges() const;
    bool wrapLines() const;
    bool showSyntaxErrors() const;
    bool clearConsoleOnRestart() const;
    AppAppearance appearance() const;
    double consoleHeightFraction() const;
    qint64 plotExportDPI() const;

    // Per-profile overrides; an unreadable stored value counts as none.
    QMap<QString, AgentOverride> agentOverrides() const;
    void setAgentOverrides(const QMap<QString, AgentOverride> &overrides);

    // Most recent first, no duplicates; at most 12 files and 10 projects.
    QStringList recentFiles() const;
    void addRecentFile(const QString &path);
    void clearRecentFiles();
    QStringList recentProjects() const;
    void addRecentProject(const QString &path);
    void clearRecentProjects();

    static constexpr int recentFilesLimit = 12;
    static constexpr int recentProjectsLimit = 10;
    static constexpr double defaultConsoleHeightFraction = 0.36;
    // The ranges of the numbers, both ends included: the font sizes the
    // settings offer, widths an indent can have, the significant digits R
    // takes (options(digits =) refuses others), and the longest hover delay
    // in milliseconds (a negative one turns hovering off).
    static constexpr std::pair<double, double> fontSizeRange{9.0, 24.0};
    static constexpr std::pair<qint64, qint64> tabWidthRange{1, 16};
    static constexpr std::pair<qint64, qint64> digitsRange{1, 22};
    static constexpr qint64 hoverDelayLimit = 10'000;
    // The CRAN project's cloud mirror: the registered "cranMirror".
    static QString defaultCRANMirror();

    // Where a settings file that could not be read (not JSON, not an
    // object, not readable) was kept at start, so that no later write
    // replaces it: beside it as "<name>.unreadable-<yyyyMMdd-HHmmss>". None
    // when the file was read, or missing.
    const std::optional<QString> &unreadableCopy() const { return m_unreadableCopy; }
    // The notice of that copy, for the user.
    static std::pair<QString, QString> unreadableNotice(const QString &copy);

Q_SIGNALS:
    // Emitted after every write, with the key written.
    void changed(const QString &key);
    // Writing the file failed: once for each cause in a row of failures,
    // with the message to show.
    void saveFailed(const QString &message) const;

private:
    void load();
    void save() const;
    std::optional<bool> storedBool(const QString &key) const;
    std::optional<qint64> storedInteger(const QString &key) const;
    double typedDouble(const QString &key, double fallback) const;
    qint64 typedInteger(const QString &key, qint64 fallback) const;
    bool typedBool(const QString &key, bool fallback) const;
    QString typedString(const QString &key, const QString &fallback) const;
    void addRecent(const QString &key, const QString &path, int limit);

    // The unreadable file out of the way, under a name that says so.
    void keepUnreadable();

    QString m_filePath;
    QMap<QString, PreferenceValue> m_stored;
    QMap<QString, PreferenceValue> m_registered;
    std::optional<QString> m_unreadableCopy;
    mutable FailureNotice m_saveNotice;
};

} // namespace vesk
