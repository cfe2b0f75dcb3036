#pragma once

#include "Panes/OpenItem.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace vesk {

class DocumentStore;
class SymbolView;

// One tab of the document tab bar: the item's symbol and title, and a slot
// that holds the close button while the tab is hovered or selected, else
// the edited dot. A click selects the tab; its context menu closes, saves,
// reverts, shows the file in the file manager and copies its path.
class DocumentTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabHeight = 26;
    // The widest a title is drawn; longer ones are cut in the middle.
    static constexpr int maxTitleWidth = 220;

    DocumentTab(DocumentStore &documents, OpenItem item, QWidget *parent = nullptr);

    const OpenItem &item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);

    QString title() const;
    // The title as drawn, cut to maxTitleWidth.
    QString shownTitle() const;
    bool showsCloseButton() const;
    bool showsEditedMark() const;
    QToolButton *closeButton() const { return m_close; }
    // The context menu's entries as they would show now.
    QStringList menuTitles() const;
    // Runs a context menu entry by its title.
    void trigger(const QString &menuTitle);

signals:
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    DocumentStore &m_documents;
    OpenItem m_item;
    SymbolView *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QString m_fullTitle;
    QWidget *m_slot = nullptr;
    QToolButton *m_close = nullptr;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_edited = false;
};

} // namespace vesk
