/*
 * Shows one transcript row through one of three child widgets, chosen by the row's part, and lets
 * a row widget be reused for other rows. setRow compares the new row with the old, drops the child
 * where it cannot be updated, and calls build, which creates the child if it is missing and fills
 * it. The height functions and the context menu read the stored row, so it is replaced even when
 * nothing is redrawn.
 */
#include "Views/Console/ConsoleRowView.h"

#include "App/Workspace.h"
#include "Overloaded.h"
#include "Views/Console/ConsoleCellHeader.h"
#include "Views/Console/ConsoleItemView.h"
#include "Views/Console/ErrorCard.h"
#include "Views/Controls/PlotThumbnail.h"
#include "Views/Console/WorkspaceChangeChips.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

ConsoleRowView::ConsoleRowView(Workspace &workspace, const ConsoleRow &row, qreal fontSize, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_row(row), m_fontSize(fontSize)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    build();
}

// The part's kind is compared first because std::get below would throw if the two rows held
// different alternatives.
bool ConsoleRowView::drawsAlike(const ConsoleRow &a, const ConsoleRow &b)
{
    if (!(a.id == b.id) || a.gap != b.gap || a.part.index() != b.part.index())
        return false;
    return std::visit(Overloaded{
                          [&](const ConsoleModel::Item &item) {
                              return item == std::get<ConsoleModel::Item>(b.part) && a.cell.code == b.cell.code;
                          },
                          [&](const ConsoleRow::CodePart &) {
                              return a.cell.code == b.cell.code && a.cell.title == b.cell.title &&
                                     a.cell.state == b.cell.state &&
                                     a.cell.origin == b.cell.origin && a.cell.finished == b.cell.finished;
                          },
                          [&](const ConsoleRow::ChangesPart &) { return a.cell.changes == b.cell.changes; },
                      },
                      a.part);
}

// Both comparisons must come before the row is overwritten. The new row is stored even if it draws
// the same, because its cell may have changed elsewhere, and the context menu copies the output of
// the whole cell.
void ConsoleRowView::setRow(const ConsoleRow &row)
{
    const bool samePart = row.id == m_row.id && row.part.index() == m_row.part.index();
    const bool alike = drawsAlike(row, m_row);
    m_row = row;
    if (alike)
        return;
    // The chips get their changes in the constructor and build does not update them, so changed
    // chips are made anew. A header or item of the same row stays and takes the new values.
    if (!samePart || std::holds_alternative<ConsoleRow::ChangesPart>(row.part)) {
        delete m_header;
        delete m_item;
        delete m_chips;
        m_header = nullptr;
        m_item = nullptr;
        m_chips = nullptr;
    }
    build();
}

// At most one of the three children exists here. The gap is the layout's top margin, rounded to
// whole pixels: 6.4 becomes 6.
void ConsoleRowView::build()
{
    m_layout->setContentsMargins(0, int(std::lround(m_row.gap)), 0, 0);
    std::visit(Overloaded{
                   [this](const ConsoleRow::CodePart &) {
                       if (!m_header) {
                           m_header = new ConsoleCellHeader(m_workspace, this);
                           m_layout->addWidget(m_header);
                       }
                       m_header->setCell(m_row.cell, m_fontSize);
                   },
                   [this](const ConsoleModel::Item &item) {
                       if (!m_item) {
                           m_item = new ConsoleItemView(m_workspace, this);
                           m_layout->addWidget(m_item);
                       }
                       m_item->setItem(item, m_row.cell.code, m_fontSize);
                   },
                   [this](const ConsoleRow::ChangesPart &) {
                       if (!m_chips) {
                           m_chips = new WorkspaceChangeChips(m_workspace, m_row.cell.changes, chipLimit, this);
                           m_layout->addWidget(m_chips);
                       }
                   },
               },
               m_row.part);
    updateGeometry();
}

int ConsoleRowView::bleed() const
{
    return m_item && m_item->errorCard() ? ErrorCard::sideMargin : 0;
}

// `width` is that of the text, so the bleed is added on both sides before the layout is measured.
// A plot item 158 high under a gap of 6 gives 164, while one of height 0 gives 0.
int ConsoleRowView::heightForWidth(int width) const
{
    // A plot without a picture takes no room, its gap included.
    // A picture is of a fixed size, which no layout measures for a width.
    if (m_item && m_item->plotThumbnail()) {
        const int height = m_item->heightForWidth(width);
        return height == 0 ? 0 : height + int(std::lround(m_row.gap));
    }
    return m_layout->totalHeightForWidth(width + 2 * bleed());
}

// The widget's own width includes the bleed, whereas heightForWidth expects the text's width.
// Taking the bleed off here and adding it there measures the layout at exactly `w`. The 600 stands
// in while the widget has no width.
QSize ConsoleRowView::sizeHint() const
{
    const int w = width() > 0 ? width() : 600;
    return {w, heightForWidth(w - 2 * bleed())};
}

// The actions hold copies of the cell and its code, so a setRow while the menu is open does not
// change what they act on. A cell without code offers just "Copy Output". The menu is also the
// context of the connections, which end with it.
QMenu *ConsoleRowView::makeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const ConsoleModel::Cell cell = m_row.cell;
    Workspace *workspace = &m_workspace;
    if (cell.code) {
        const QString code = *cell.code;
        menu->addAction(QStringLiteral("Run Again"), menu,
                        [workspace, code] { workspace->run(code, ExecOrigin::console(), std::nullopt, 1); });
        menu->addAction(QStringLiteral("Copy Code"), menu, [code] { QGuiApplication::clipboard()->setText(code); });
        menu->addAction(QStringLiteral("Insert into Script"), menu, [workspace, code] { workspace->insertIntoScript(code); });
    }
    menu->addAction(QStringLiteral("Copy Output"), menu, [workspace, cell] {
        QGuiApplication::clipboard()->setText(workspace->console().transcript(cell));
    });
    return menu;
}

void ConsoleRowView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu(this);
    // popup returns at once, so the menu cannot be deleted here and has to delete itself when it
    // closes. As a child of the row, it also goes if the row is destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace vesk
