#pragma once

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;

namespace vesk {

class DocumentStore;
class DocumentTab;
class Workspace;

// The strip of tabs over the document area, one for each open item in the
// store's order, and the "+" control at its right end: a click makes a new
// script; held, it offers R Markdown and Quarto documents and the open
// panel. Selection, order and closing are the store's.
class DocumentTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;

    explicit DocumentTabBar(Workspace &workspace, QWidget *parent = nullptr);

    QList<DocumentTab *> tabs() const;
    DocumentTab *tab(const QUuid &id) const;
    const std::optional<QUuid> &hovered() const { return m_hovered; }
    QToolButton *newButton() const { return m_new; }
    // Shown while the tabs are wider than the strip: each brings the next
    // tab cut or hidden on its side wholly into view.
    QToolButton *scrollBackButton() const { return m_back; }
    QToolButton *scrollForwardButton() const { return m_forward; }
    // The strip's visible part, in which the current tab is always whole.
    QWidget *viewport() const;
    QMenu *newMenu() const { return m_newMenu; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncTabs();
    void syncHover();
    void updateColors();
    void syncSelection();
    void hover(const QUuid &id);
    void unhover(const QUuid &id);
    void newDocument(const QString &text, const std::optional<QString> &name);
    void updateOverflow();
    void keepCurrentInView();
    void step(bool forward);

    DocumentStore &m_documents;
    QScrollArea *m_scroll = nullptr;
    QHBoxLayout *m_row = nullptr;
    QHash<QUuid, DocumentTab *> m_tabs;
    QList<QUuid> m_order;
    std::optional<QUuid> m_hovered;
    QToolButton *m_new = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QMenu *m_newMenu = nullptr;
};

} // namespace vesk
