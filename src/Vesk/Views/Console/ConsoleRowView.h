#pragma once

#include "Console/ConsoleRow.h"

#include <QWidget>

class QMenu;
class QVBoxLayout;

namespace vesk {

class ConsoleCellHeader;
class ConsoleItemView;
class WorkspaceChangeChips;
class Workspace;

// One row of the console transcript: a cell's header with its code, one
// of its items, or its change chips, with the row's gap above it. Every row
// of a cell offers the cell's context menu.
class ConsoleRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int chipLimit = 8;

    ConsoleRowView(Workspace &workspace, const ConsoleRow &row, qreal fontSize, QWidget *parent = nullptr);

    const ConsoleRow &row() const { return m_row; }
    // Shows `row` (a row of the same identity, or any other), redrawing only
    // what differs.
    void setRow(const ConsoleRow &row);

    // Whether two rows draw the same: equal identity and gap, and for item
    // rows the item and the cell's code, for code rows the cell's code,
    // state, origin and end, for change rows the changes. The font size and
    // the workspace are the transcript's, the same for every row.
    static bool drawsAlike(const ConsoleRow &a, const ConsoleRow &b);

    // The cell's context menu, with its actions' triggers wired.
    QMenu *makeMenu(QWidget *parent);

    ConsoleCellHeader *header() const { return m_header; }
    ConsoleItemView *itemView() const { return m_item; }
    WorkspaceChangeChips *chips() const { return m_chips; }

    // How far the row reaches out of the console's text on each side: an
    // error card's side margin, so that its message has the text's width.
    int bleed() const;
    bool hasHeightForWidth() const override { return true; }
    // The height for the console's text `width`, the bleed left out.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void build();

    Workspace &m_workspace;
    ConsoleRow m_row;
    qreal m_fontSize;
    QVBoxLayout *m_layout = nullptr;
    ConsoleCellHeader *m_header = nullptr;
    ConsoleItemView *m_item = nullptr;
    WorkspaceChangeChips *m_chips = nullptr;
};

} // namespace vesk
