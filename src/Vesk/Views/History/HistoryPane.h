#pragma once

#include "App/HistoryEntry.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

class QLineEdit;
class QListView;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace vesk {

class HistoryListModel;
class PaneEmptyState;
class Workspace;

// The navigator's History tab: the code run in the window, newest first,
// searchable, to run again, put back into the console, insert into a
// script or copy. The selection counts entries the filter hides.
class HistoryPane : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPane(Workspace &workspace, QWidget *parent = nullptr);

    QLineEdit *filterField() const { return m_filter; }
    QToolButton *insertButton() const { return m_insert; }
    QListView *list() const { return m_list; }
    HistoryListModel *model() const { return m_model; }
    bool showsEmptyState() const;
    // The selected entries of the whole history, oldest first.
    QList<HistoryEntry> selected() const;
    void setSelection(const QSet<QUuid> &ids);
    // The row's menu: Run, Copy to Console, Insert into Script, Copy.
    QMenu *makeMenu(const HistoryEntry &entry, QWidget *parent);
    void copyToConsole(const HistoryEntry &entry);
    // Their code, joined by line feeds, into the selected script or a new one.
    void insert(const QList<HistoryEntry> &entries);

private:
    void refresh();
    void showSelection();
    void paintIcons();

    Workspace &m_workspace;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_insert = nullptr;
    QStackedLayout *m_stack = nullptr;
    PaneEmptyState *m_empty = nullptr;
    QListView *m_list = nullptr;
    HistoryListModel *m_model = nullptr;
    QSet<QUuid> m_selection;
    bool m_restoring = false;

protected:
    void changeEvent(QEvent *event) override;
};

} // namespace vesk
