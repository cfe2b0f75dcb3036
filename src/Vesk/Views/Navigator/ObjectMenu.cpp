/*
 * Builds the actions for one R object and carries them out through the workspace. The kind of
 * object decides which actions appear; most of them build a line of R code that runLine() sends to
 * the console, while the others open a data tab, turn to the agents or fill the clipboard. The
 * actions hold copies of the name and a guarded workspace pointer, so they depend on neither the
 * object passed in nor the workspace staying alive.
 */
#include "Views/Navigator/ObjectMenu.h"

#include "Agents/AgentAttachment.h"
#include "Agents/AgentHub.h"
#include "Agents/AgentProfile.h"
#include "Agents/AgentThread.h"
#include "Views/Assistant/AssistantActions.h"
#include "App/Workspace.h"
#include "Panes/DocumentStore.h"
#include "R/RLiteral.h"
#include "Support/SystemColors.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace vesk {

namespace {

void runLine(Workspace &workspace, const QString &code)
{
    workspace.run(code, ExecOrigin::console(), std::nullopt, 1);
}

} // namespace

void ObjectMenu::open(Workspace &workspace, const REnvObject &object)
{
    // The literal is the name as R code and goes into what R evaluates; the plain name is for
    // titles, the agents and the clipboard.
    const QString literal = RLiteral::name(object.name);
    if (object.kind == REnvObject::Kind::Data || object.kind == REnvObject::Kind::List)
        workspace.documents().openData(literal, object.name);
    else
        runLine(workspace, literal);
}

ObjectMenu::ObjectMenu(Workspace &workspace, const REnvObject &object, QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("objectMenu"));
    using Kind = REnvObject::Kind;
    QPointer<Workspace> guarded = &workspace;
    const QString name = object.name;
    const QString literal = RLiteral::name(name);
    // Returns the handler rather than running anything: the code is fixed while the menu is built,
    // and the workspace is checked when the action is chosen. For an object df, "Structure" holds
    // str(df).
    const auto line = [guarded](const QString &code) {
        return [guarded, code] {
            if (guarded)
                runLine(*guarded, code);
        };
    };
    if (object.kind == Kind::Data || object.kind == Kind::List) {
        addAction(QStringLiteral("View Data"), this, [guarded, literal, name] {
            if (guarded)
                guarded->documents().openData(literal, name);
        });
    }
    addAction(QStringLiteral("Print"), this, line(literal));
    addAction(QStringLiteral("Structure"), this, line(QStringLiteral("str(") + literal + u')'));
    if (object.kind == Kind::Data)
        addAction(QStringLiteral("Summary"), this, line(QStringLiteral("summary(") + literal + u')'));
    if (object.kind == Kind::Function)
        addAction(QStringLiteral("Debug Next Call"), this, line(QStringLiteral("debugonce(") + literal + u')'));
    addSeparator();
    addAction(QStringLiteral("Describe with Analyst"), this, [guarded, name] {
        if (guarded)
            guarded->agents().describe(name);
    });
    // Only attaches the object: the user writes the question.
    addAction(QStringLiteral("Ask About This\u2026"), this, [guarded, name] {
        if (!guarded)
            return;
        AgentThread *thread = AssistantActions::conversationFor(*guarded, AgentProfile::analyst());
        guarded->agents().reveal(thread);
        // setAttachments() takes a whole list, so the object is appended to a copy of the present
        // one; passing it alone would drop what the user had already attached.
        QList<AgentAttachment> attachments = thread->attachments();
        attachments.append(AgentAttachment{QUuid::createUuid(), AgentAttachment::Object{name}});
        thread->setAttachments(attachments);
    });
    addSeparator();
    addAction(QStringLiteral("Copy Name"), this, [name] {
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(name);
    });
    // Kept in a member so that initStyleOption() can tell this action from the others.
    m_remove = addAction(QStringLiteral("Remove"), this, line(QStringLiteral("rm(") + literal + u')'));
    setSeparatorsCollapsible(true);
}

} // namespace vesk

namespace vesk {

void ObjectMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    // The base call fills in the option, palette included, so the red has to be set after it.
    QMenu::initStyleOption(option, action);
    // The style has no destructive item: its text takes the red instead,
    // and keeps the highlighted text colour while the item is under the
    // pointer.
    if (action != m_remove || !action->isEnabled())
        return;
    const QColor red = SystemColors::red(option->palette);
    // The Disabled group and the HighlightedText role are left as they are.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            option->palette.setColor(group, role, red);
    }
}

} // namespace vesk
