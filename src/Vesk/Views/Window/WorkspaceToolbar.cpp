/*
 * Lays out the window's toolbar from left to right: run controls, activity capsule, a stretch,
 * then the command palette button. addLeading() puts widgets before all of these and addTrailing()
 * after them, and both pass the new widget through keepFocusOff(), as the constructor does for its
 * own buttons.
 */
#include "Views/Window/WorkspaceToolbar.h"

#include "Keys/KeyBindings.h"
#include "App/Workspace.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Views/Window/ActivityCapsule.h"
#include "Views/Window/RunControls.h"

#include <QAction>
#include <QEvent>
#include <QAbstractButton>
#include <QToolButton>

namespace vesk {

WorkspaceToolbar::WorkspaceToolbar(Workspace &workspace, QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("workspaceToolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setVisible(false);
    setContentsMargins(8, 4, 8, 4);
    m_run = new RunControls(workspace, this);
    addWidget(m_run);
    addSeparator()->setVisible(false);
    auto *gap = new QWidget(this);
    gap->setFixedWidth(8);
    addWidget(gap);
    m_capsule = new ActivityCapsule(workspace, this);
    addWidget(m_capsule);
    auto *stretch = new QWidget(this);
    // The expanding spacer pushes the palette button and later trailing widgets to the far edge.
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(stretch);

    m_palette = new QToolButton(this);
    m_palette->setObjectName(QStringLiteral("commandPaletteButton"));
    m_palette->setAccessibleName(QStringLiteral("Command Palette"));
    m_palette->setToolTip(
        KeyBindings::withShortcut(QStringLiteral("Search commands, objects, files and help"), KeyCommand::commandPalette));
    m_palette->setAutoRaise(true);
    m_palette->setIconSize(QSize(16, 16));
    connect(m_palette, &QToolButton::clicked, this, [&workspace] { workspace.viewState().setShowPalette(true); });
    addWidget(m_palette);
    paintIcons();
    // Last, because it reaches only the buttons that exist by now.
    keepFocusOff(this);
}

void WorkspaceToolbar::keepFocusOff(QWidget *widget)
{
    // As in Qt's own tool bars, a button never holds the keyboard focus: a
    // focused Run would take the Space meant for the editor.
    for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
        button->setFocusPolicy(Qt::NoFocus);
    // findChildren() leaves out the widget itself, which may be a button too.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setFocusPolicy(Qt::NoFocus);
}

void WorkspaceToolbar::paintIcons()
{
    m_palette->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), SystemColors::label(palette()), 16));
}

void WorkspaceToolbar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_palette)
        paintIcons();
}

void WorkspaceToolbar::addLeading(QWidget *widget)
{
    // Looked up before inserting, so the widget and its gap both land ahead of it. A later call
    // goes further left: adding A, then B gives B, gap, A, gap, run controls.
    QAction *first = actions().value(0);
    insertWidget(first, widget);
    auto *gap = new QWidget(this);
    gap->setFixedWidth(8);
    insertWidget(first, gap);
    keepFocusOff(widget);
}

void WorkspaceToolbar::addTrailing(QWidget *widget)
{
    addWidget(widget);
    keepFocusOff(widget);
}

} // namespace vesk
