/*
 * Maps a source path to a logging category and logs failed checks under it. reportFailedCheck()
 * asks areaCategory() for the category, which takes the folder name from areaOf() and returns
 * either a category defined elsewhere or one made on first use. Made categories sit in a map
 * shared by all callers behind a mutex.
 */
#include "Check.h"

#include "Logging.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace vesk {

namespace {

// "keys" for ".../src/Vesk/Keys/InspectorTab.cpp", "core" at a root.
QByteArray areaOf(std::string_view file)
{
    for (const std::string_view library : {std::string_view("src/VeskCore/"), std::string_view("src/Vesk/")}) {
        // The last match counts, so a parent directory of the same name earlier in the path does
        // not mislead: "/x/src/VeskCore/Console/A.cpp" leaves "Console/A.cpp" and gives "console".
        const std::size_t at = file.rfind(library);
        if (at == std::string_view::npos)
            continue;
        const std::string_view rest = file.substr(at + library.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || slash == 0)
            return "core";
        return QByteArray(rest.data(), qsizetype(slash)).toLower();
    }
    return "core";
}

} // namespace

const QLoggingCategory &areaCategory(const char *file)
{
    // A null file becomes an empty view, which matches no library and so gives "core".
    const QByteArray area = areaOf(file ? std::string_view(file) : std::string_view());
    // The areas that log already keep their own categories, so one rule
    // switches both on.
    static const std::pair<const char *, const QLoggingCategory &(*)()> named[] = {
        {"r", &logR}, {"agents", &logAgents}, {"mcp", &logMCP}, {"documents", &logDocuments}, {"plots", &logPlots}};
    for (const auto &[name, category] : named) {
        if (area == name)
            return category();
    }
    // A category's name must outlive it: each is made once and kept.
    struct Made {
        QByteArray name;
        std::unique_ptr<QLoggingCategory> category;
    };
    static std::mutex lock;
    static std::map<QByteArray, std::unique_ptr<Made>> made;
    const std::lock_guard<std::mutex> held(lock);
    // The map holds pointers and nothing is erased, so the returned reference stays valid after
    // the lock is released.
    std::unique_ptr<Made> &slot = made[area];
    if (!slot) {
        slot = std::make_unique<Made>();
        slot->name = QByteArrayLiteral("vesk.") + area;
        slot->category = std::make_unique<QLoggingCategory>(slot->name.constData(), QtWarningMsg);
    }
    return *slot->category;
}

void reportFailedCheck(const char *condition, const char *file, int line)
{
    const QByteArray path(file ? file : "");
    // Without "src/" in the path the index is -1 and the whole path is logged.
    const qsizetype source = path.lastIndexOf("src/");
    qCWarning(areaCategory(file)).noquote().nospace()
        << "check failed: " << condition << " (" << (source >= 0 ? path.mid(source) : path) << ':' << line << ')';
}

} // namespace vesk
