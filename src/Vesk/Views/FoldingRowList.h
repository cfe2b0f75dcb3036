#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QKeyEvent;
class QLabel;
class QListView;

namespace vesk {

// A list of rows of which some fold (a file's matches, a folder's items),
// as the navigator's panes show them: one selected row bound to the pane's
// own selection; Return or a double click activates a row, never twice for
// one row within 0.4 s; a click on a row's chevron folds it without
// selecting it; a folding row offers assistive technology "Expand …" or
// "Collapse …" and says whether it is open; and a line of text stands over
// the list while it is empty. A pane derives from it and tells it of its
// rows, by their number in the list.
class FoldingRowList : public QWidget {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    // A second activation of one row within this time is the same one.
    static constexpr qint64 repeatGuardMs = 400;

    QListView *list() const { return m_list; }
    // Does what activating the row does, unless it was just done.
    void activate(const QString &rowID);

protected:
    // A folding row: its name, as the action names it, and whether it is open.
    struct Fold {
        QString name;
        bool open = false;
    };

    // Without a clock, the process's monotonic one.
    FoldingRowList(QWidget *parent, Clock clock);

    // The list's rows and how each is drawn; the list owns neither.
    void setRows(QAbstractItemModel *model, QAbstractItemDelegate *delegate);
    // Makes the row the list's only selection without taking it for the
    // user's choice; -1 clears it.
    void showRow(int row);
    // The text over the empty list; empty shows none.
    void setEmptyText(const QString &text);
    bool showsEmptyText() const;

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The id of the row, as activate() takes it.
    virtual QString rowID(int row) const = 0;
    // None for a row that does not fold.
    virtual std::optional<Fold> fold(int row) const = 0;
    virtual void toggle(int row) = 0;
    // Where a folding row's chevron is, within the row's rect.
    virtual QRect chevronRect(int row, const QRect &rowRect) const = 0;
    // What activating the row does.
    virtual void open(const QString &rowID) = 0;
    // The row Return activates; none: Return goes on to the list.
    virtual std::optional<QString> current() const = 0;
    // The user selected the row in the list.
    virtual void picked(int row) = 0;
    // A key pressed in the list, before the list's own handling and
    // Return's; whether it was used.
    virtual bool takeKey(const QKeyEvent &) { return false; }
    static bool isUnmodified(const QKeyEvent &key);

private:
    bool takeChevron(QEvent *event);
    void listSelectionChanged();

    Clock m_clock;
    QListView *m_list = nullptr;
    QLabel *m_emptyText = nullptr;
    bool m_showingRow = false;
    struct Activation {
        QString id;
        qint64 at;
    };
    std::optional<Activation> m_lastActivation;
};

} // namespace vesk
