#pragma once

#include "Editor/HoverContent.h"
#include "Support/FloatingPanel.h"

#include <QPointer>
#include <QRect>

class QScrollArea;

namespace vesk {

class HoverController;

// The application's one floating hover panel, shared by the code editors
// of all windows: a frameless window that never takes the focus, kept
// above the presenting editor's window, holding the card of whichever
// controller presented last. Entering it keeps the card; leaving it starts
// its owner's grace check.
class HoverPanel : public FloatingPanel {
    Q_OBJECT

public:
    static constexpr int hostedMaxHeight = 560;
    static constexpr int plainMaxHeight = 320;
    static constexpr int plainWidth = 420;

    static HoverPanel *shared();
    static HoverPanel *existing();

    // Shows the content's card beside `anchor` (the token, in global
    // coordinates), transient to `editor`'s window, for `owner`; the
    // previous owner hears panelDidClose().
    void present(const HoverContent &content, const QRect &anchor, qreal fontSize, QWidget *editor,
                 HoverController *owner);
    // Takes the card down; with `notifying`, its owner hears of it.
    void hideCard(bool notifying);

    HoverController *owner() const { return m_owner; }
    // The card on the panel, or nullptr.
    QWidget *card() const { return m_card; }

    // Where a card of `size` goes beside `anchor` inside `area`, y growing
    // down: below the token when it fits, else above, else on the side
    // with more room (below when equal) at exactly that room's height; 4
    // from the token and from the area's edges, starting 12 left of the
    // token.
    static QRect placement(QSize size, const QRect &anchor, const QRect &area);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HoverPanel();
    QWidget *plainCard(const HoverContent &content, qreal fontSize, std::function<void()> dismiss);
    void watchParent(QWidget *window);

    QPointer<HoverController> m_owner;
    QPointer<QWidget> m_parentWindow;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_card;
};

} // namespace vesk
