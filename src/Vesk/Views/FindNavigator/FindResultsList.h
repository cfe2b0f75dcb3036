#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QMenu;

namespace vesk {

class FindListModel;
class FindModel;
class Workspace;

// The Find tab's results: a file row per file with matches and a row per
// match under it, bound to the model's selection. A click on a match shows
// it in the editor (opening its file) and keeps the focus here; moving with
// the arrow keys, or a selection the model made, shows it only in a script
// already open. Return and a double click activate a row (a match opens
// with the focus in the editor, a file folds), never twice for one row
// within 0.4 s; Right and Left fold files and step out of matches. The
// empty list says why it is empty.
class FindResultsList : public QWidget {
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    static constexpr qint64 repeatGuardMs = 400;
    static constexpr int keyboardMoveMs = 400;

    FindResultsList(Workspace &workspace, QWidget *parent = nullptr, Clock clock = {});
    ~FindResultsList() override;

    QListView *list() const { return m_list; }
    FindListModel &rows() const { return *m_rows; }
    // The text over the empty list; empty while rows are listed.
    QString emptyText() const;
    // The selection is moving by the keyboard: what it selects shows only
    // in open scripts.
    void setKeyboardMove(bool moving) { m_keyboardMove = moving; }
    bool keyboardMove() const { return m_keyboardMove; }
    void activate(const QString &rowID);
    // The context menu's items for the row; none for an unknown id.
    void fillMenu(QMenu &menu, const QString &rowID);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool handleKey(int key);
    bool handleChevron(QEvent *event);
    void selectionChanged();
    void showSelection();
    void listSelectionChanged();
    void updateEmptyState();
    void showMenu(const QPoint &at);

    Workspace &m_workspace;
    FindModel &m_find;
    Clock m_clock;
    FindListModel *m_rows = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_emptyText = nullptr;
    bool m_keyboardMove = false;
    bool m_showingSelection = false;
    struct Activation {
        QString id;
        qint64 at;
    };
    std::optional<Activation> m_lastActivation;
};

} // namespace vesk
