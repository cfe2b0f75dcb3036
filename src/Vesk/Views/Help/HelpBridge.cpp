/*
 * Receives messages sent from a help page and turns each into one call of a callback. post() is
 * the entry from the web channel and lets a message through only while the page's address has the
 * help scheme; dispatch() then checks its shape and picks the callback by name. A callback that is
 * not set is passed over, so a message may come to nothing.
 */
#include "Views/Help/HelpBridge.h"

#include "Views/Web/WebEngineSetup.h"

#include <QWebEnginePage>

#include <cmath>

namespace vesk {

// The page is held weakly, so a message that arrives after it is gone is dropped in post().
HelpBridge::HelpBridge(QWebEnginePage *page, Actions actions, QObject *parent)
    : QObject(parent), m_page(page), m_actions(std::move(actions))
{
}

void HelpBridge::post(const QVariantMap &message)
{
    if (!m_page || m_page->url().scheme() != QLatin1String(WebEngineSetup::helpScheme))
        return;
    dispatch(message, m_actions);
}

// Needs no page and keeps no state. Types are compared exactly, without QVariant's conversions: an
// "action" that is a number is ignored, not turned into text.
void HelpBridge::dispatch(const QVariant &body, const Actions &actions)
{
    if (body.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = body.toMap();
    const QVariant action = map.value(QStringLiteral("action"));
    if (action.typeId() != QMetaType::QString)
        return;
    const QString name = action.toString();
    // A missing key and a value that is not a string both give none; an empty string is still a
    // value.
    auto text = [&map](const char *key) -> std::optional<QString> {
        const QVariant value = map.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    if (name == QLatin1String("run")) {
        if (const std::optional<QString> code = text("code")) {
            // Code of nothing but white space does not run. "copy" below passes its text on
            // untouched, line ends and indentation included.
            const QString trimmed = code->trimmed();
            if (!trimmed.isEmpty() && actions.run)
                actions.run(trimmed);
        }
    } else if (name == QLatin1String("copy")) {
        if (const std::optional<QString> code = text("code"); code && actions.copy)
            actions.copy(*code);
    } else if (name == QLatin1String("hover")) {
        const std::optional<QString> token = text("token");
        if (!token || !actions.hover)
            return;
        // A coordinate that is missing or not a number counts as 0.
        auto number = [&map](const char *key) {
            // Only number types count, so the string "12" gives 0, as do NaN and the infinities,
            // which would spoil the rect.
            const QVariant value = map.value(QLatin1String(key));
            switch (value.typeId()) {
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: {
                const double v = value.toDouble();
                return std::isfinite(v) ? v : 0.0;
            }
            default: return 0.0;
            }
        };
        // A message with x 10, y 20 and width 30 but no height gives a rect at (10, 20), 30 wide
        // and 0 high.
        actions.hover(*token, QRectF(number("x"), number("y"), number("width"), number("height")));
    } else if (name == QLatin1String("hoverEnd")) {
        if (actions.hoverEnd)
            actions.hoverEnd();
    } else if (name == QLatin1String("open")) {
        if (const std::optional<QString> token = text("token"); token && actions.open)
            actions.open(*token);
    }
}

} // namespace vesk
