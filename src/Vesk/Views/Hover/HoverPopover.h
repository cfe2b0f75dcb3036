#pragma once

#include "Support/FloatingPanel.h"

#include <QPointer>
#include <QRect>

class QScrollArea;

namespace vesk {

// A floating panel that holds one hover card beside a row or a word: it
// never takes the focus, stays inside the screen's area, and reports the
// pointer entering and leaving it. Closing it lets go of the card.
class HoverPopover : public FloatingPanel {
    Q_OBJECT
public:
    // Which side of the anchor the card goes to first; the other side when
    // there is no room.
    enum class Side { trailing, leading };
    static constexpr int gap = 6;
    static constexpr int margin = 4;
    static constexpr int maxHeight = 560;

    explicit HoverPopover(QWidget *host);

    // Where a card over the window may stand: its screen below the
    // window's menu bar.
    static QRect area(const QWidget *window);

    // Shows `card` (taken over) beside `anchor`, in global coordinates.
    void present(QWidget *card, const QRect &anchor, Side side);
    // Hides the panel; its card goes once the events in flight are done.
    void dismiss();
    QWidget *card() const { return m_card; }

    // The panel's frame for a card of `size` beside `anchor` inside `area`,
    // y growing down: centred on the anchor, on `side` when it fits, else
    // on the other side, else wherever the area ends.
    static QRect placement(QSize size, const QRect &anchor, const QRect &area, Side side);

signals:
    void entered();
    void left();
    // While shown: Escape was pressed, or a mouse button went down anywhere
    // outside the panel. Its owner closes it.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointer<QWidget> m_host;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_card;
    bool m_watchingInput = false;
};

} // namespace vesk
