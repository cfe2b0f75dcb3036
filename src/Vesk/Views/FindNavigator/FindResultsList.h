#pragma once

#include "Views/FoldingRowList.h"

#include <QString>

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
class FindResultsList : public FoldingRowList {
    Q_OBJECT
public:
    static constexpr int keyboardMoveMs = 400;

    FindResultsList(Workspace &workspace, QWidget *parent = nullptr, Clock clock = {});
    ~FindResultsList() override;

    FindListModel &rows() const { return *m_rows; }
    // The text over the empty list; empty while rows are listed.
    QString emptyText() const;
    // The selection is moving by the keyboard: what it selects shows only
    // in open scripts.
    void setKeyboardMove(bool moving) { m_keyboardMove = moving; }
    bool keyboardMove() const { return m_keyboardMove; }
    // The context menu's items for the row; none for an unknown id.
    void fillMenu(QMenu &menu, const QString &rowID);

protected:
    QString rowID(int row) const override;
    std::optional<Fold> fold(int row) const override;
    void toggle(int row) override;
    QRect chevronRect(int row, const QRect &rowRect) const override;
    void open(const QString &rowID) override;
    std::optional<QString> current() const override;
    void picked(int row) override;
    bool takeKey(const QKeyEvent &key) override;

private:
    void selectionChanged();
    void showSelection();
    void updateEmptyState();
    void showMenu(const QPoint &at);

    Workspace &m_workspace;
    FindModel &m_find;
    FindListModel *m_rows = nullptr;
    bool m_keyboardMove = false;
};

} // namespace vesk
