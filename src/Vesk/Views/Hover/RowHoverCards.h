#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QWidget;

namespace vesk {

class HoverCard;
class HoverPopover;
class Workspace;
struct HoverInfo;

// The hover card of the rows that name an R object outside the editors:
// change chips, navigator rows and column rows, and the map's nodes. A
// host reports the pointer entering a row (its token, qualifier and
// rectangle on the screen) and leaving it; after the hover delay plus 80 ms
// the card opens on a panel at the row's trailing edge, and it closes 0.3 s
// after the pointer has left both the row and the card.
class RowHoverCards : public QObject {
    Q_OBJECT
public:
    static constexpr int extraWait = 80;
    static constexpr int closeWait = 300;

    // `host` is the view of the rows: the panel floats above its window.
    RowHoverCards(Workspace &workspace, QWidget *host);
    ~RowHoverCards() override;

    void enter(const QString &token, const std::optional<QString> &qualifier, const QRect &globalRect);
    void leave();
    // A widget that is a row of its own (a chip): its enter and leave
    // events report for it.
    void watch(QWidget *row, const QString &token, const std::optional<QString> &qualifier = std::nullopt);

    // The card shown, or nullptr.
    HoverCard *card() const;
    HoverPopover *popover() const { return m_popover.get(); }
    bool insideCard() const { return m_insideCard; }
    // Closes the card at once.
    void dismiss();

signals:
    // A request went to the workspace for this token.
    void asked(const QString &token);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        QString token;
        std::optional<QString> qualifier;
        friend bool operator==(const Row &, const Row &) = default;
    };
    // Closes the card, and drops the wait for one, of an object that R's
    // environment no longer has.
    void dropGoneTarget();
    void fetch();
    void show(const HoverInfo &info, const Row &row, const QRect &rect);
    void closeUnlessInside();
    void cardEntered();
    void cardLeft();

    QPointer<Workspace> m_workspace;
    QPointer<QWidget> m_host;
    std::unique_ptr<HoverPopover> m_popover;
    QTimer m_fetchTimer;
    QTimer m_closeTimer;
    // Every enter and leave makes the answer of an earlier fetch stale.
    quint64 m_generation = 0;
    std::optional<Row> m_pending;
    QRect m_pendingRect;
    std::optional<Row> m_shown;
    bool m_insideCard = false;
    QHash<QObject *, Row> m_watched;
};

} // namespace vesk
