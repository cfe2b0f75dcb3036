/*
 * Ties the search field to the filter text in the workspace's view state, in both directions.
 * Typing writes to the state, and a change of the state from elsewhere comes back through
 * follow(), so several such fields show the same text.
 */
#include "Views/Navigator/NavigatorFilterField.h"

#include "App/Workspace.h"

#include <QLineEdit>
#include <QToolButton>

namespace vesk {

NavigatorFilterField::NavigatorFilterField(Workspace &workspace, QWidget *parent)
    : SearchField(QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("Filter"), Look{12, 12, 13, false}, parent),
      m_workspace(workspace)
{
    setObjectName(QStringLiteral("navigatorFilter"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field()->setObjectName(QStringLiteral("navigatorFilterField"));
    field()->setFocusPolicy(Qt::ClickFocus);
    clearButton()->setObjectName(QStringLiteral("clearFilter"));
    clearButton()->setFixedSize(16, 16);
    field()->setText(workspace.viewState().navigatorFilter());

    // textEdited is sent for the user's edits but not for setText(), so follow() does not write
    // back what it has just read.
    connect(field(), &QLineEdit::textEdited, this, [this](const QString &text) { m_workspace.viewState().setNavigatorFilter(text); });
    connect(&workspace.viewState(), &WorkspaceViewState::navigatorFilterChanged, this, &NavigatorFilterField::follow);
}

void NavigatorFilterField::follow()
{
    const QString &text = m_workspace.viewState().navigatorFilter();
    // The user's own typing comes back here too; setting an equal text again would move the cursor
    // to the end.
    if (field()->text() != text)
        field()->setText(text);
}

} // namespace vesk
