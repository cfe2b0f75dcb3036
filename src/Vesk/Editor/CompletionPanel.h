#pragma once

#include "Editor/CompletionController.h"
#include "Editor/CompletionItem.h"
#include "Support/FloatingPanel.h"

#include <QList>
#include <QPointer>

class QListView;

namespace vesk {

class CompletionItemDelegate;
class CompletionListModel;

// The one completion list of the process, floating under the caret of
// whichever editor presented it last. It never takes the keyboard focus:
// the editor keeps it and hands the list its keys; a click selects a row
// and a double click accepts it.
class CompletionPanel : public FloatingPanel {
    Q_OBJECT

public:
    // Made on first use; it lives as long as the process.
    static CompletionPanel *shared();
    // The panel if it was made.
    static CompletionPanel *existing();

    // Fills the panel and places it under `anchor` (the caret's rectangle
    // in global coordinates), transient to `parent`'s window.
    void present(const QList<CompletionItem> &items, const QString &token, qsizetype selected, const QRect &anchor,
                 qreal fontSize, QWidget *parent, CompletionController *owner);
    // Selects the row and scrolls it into view.
    void select(qsizetype row);
    // Hides the panel when `owner` holds it.
    void release(CompletionController *owner);

    CompletionController *owner() const { return m_owner; }
    QListView *list() const { return m_list; }
    const QList<CompletionItem> &items() const;
    const QString &token() const { return m_token; }
    qreal fontSize() const { return m_fontSize; }
    qsizetype selectedRow() const;

private:
    CompletionPanel();

    QPointer<CompletionController> m_owner;
    QListView *m_list;
    CompletionListModel *m_model;
    CompletionItemDelegate *m_delegate;
    QString m_token;
    qreal m_fontSize = 13;
};

} // namespace vesk
