#pragma once

#include "Editor/EditorPopup.h"
#include "Editor/HoverContent.h"
#include "RSyntax/RToken.h"

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

namespace vesk {

class EditorSession;

// The hover card of one editor. When the pointer rests on a name (an
// identifier, a call or an argument name) for the hover delay, it asks the
// session's hover provider about it and shows the answer in the one
// HoverPanel beside the name. The card stays while the pointer is on the
// name or travels into the panel, and goes with any edit, a press, the
// wheel, a scroll, Escape, or 0.22 s with the pointer elsewhere.
class HoverController : public QObject, public EditorPopup {
    Q_OBJECT

public:
    static constexpr int graceMs = 220;
    static constexpr qint64 defaultDelayMs = 250;

    // `delay` gives the wait in milliseconds, read at every move; a
    // negative one turns cards off.
    HoverController(EditorSession &session, std::function<qint64()> delay);
    ~HoverController() override;

    // Whether this controller's card is on the panel.
    bool isVisible() const override { return m_shownToken.has_value(); }
    void hide() override;
    void textDidChange(std::optional<char16_t>) override { hide(); }
    // The card stays; the window's deactivation hides it.
    void focusDidLeave() override {}
    void pointerDidMove(QPointF position) override;
    void pointerDidLeave() override;

    // Starts the grace check that takes the card down unless the pointer
    // is on its token (grown by 2) or over the panel (grown by 4).
    void scheduleHideCheck();
    void cancelHideCheck() { m_hideCheck.stop(); }
    // Another controller took the panel, or its window went.
    void panelDidClose();

    const std::optional<RToken> &candidate() const { return m_candidate; }
    const std::optional<RToken> &shownToken() const { return m_shownToken; }
    std::optional<QRect> tokenScreenRect() const { return m_tokenRect; }
    bool isPending() const { return m_pending.isActive() || m_waiting; }

private:
    std::optional<RToken> tokenAt(QPointF position) const;
    void fetch(RToken token, quint64 generation);
    void show(const HoverContent &content, const RToken &token);
    void runHideCheck();
    void clearShown();

    EditorSession &m_session;
    std::function<qint64()> m_delay;
    QTimer m_pending;
    QTimer m_hideCheck;
    std::optional<RToken> m_candidate;
    std::optional<RToken> m_shownToken;
    std::optional<QRect> m_tokenRect;
    // Answers to older requests are dropped.
    quint64 m_request = 0;
    bool m_waiting = false;
};

} // namespace vesk
