/*
 * Keeps a checkable tool button and the view state's inspector flag in step, in both directions. A
 * click writes the flag, and a change of the flag from elsewhere sets the check mark.
 */
#include "Views/Inspector/InspectorButton.h"

#include "App/Workspace.h"
#include "Keys/KeyBindings.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"

#include <QEvent>

namespace vesk {

InspectorButton::InspectorButton(Workspace &workspace, QWidget *parent) : QToolButton(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("inspectorButton"));
    setAccessibleName(QStringLiteral("Inspector"));
    setToolTip(KeyBindings::withShortcut(QStringLiteral("Show or hide plots, help and viewer"),
                                         KeyCommand::toggleInspector));
    setAutoRaise(true);
    setCheckable(true);
    setIconSize(QSize(16, 16));
    // Set before toggled is connected, so the initial value is not written back to the view state.
    setChecked(workspace.viewState().showInspector());
    connect(this, &QToolButton::toggled, this, [this](bool on) { m_workspace.viewState().setShowInspector(on); });
    // setChecked emits toggled only when the state really changes, which ends the round trip
    // between the two connections.
    connect(&workspace.viewState(), &WorkspaceViewState::showInspectorChanged, this,
            [this] { setChecked(m_workspace.viewState().showInspector()); });
    paintIcon();
}

void InspectorButton::paintIcon()
{
    setIcon(Symbols::icon(QStringLiteral("sidebar.trailing"), SystemColors::label(palette()), 16));
}

void InspectorButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The icon is drawn in the palette's label colour, so it has to be made again for a new
    // palette.
    if (event->type() == QEvent::PaletteChange)
        paintIcon();
}

} // namespace vesk
