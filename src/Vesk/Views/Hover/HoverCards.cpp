/*
 * Supplies editors with hover cards for names in the workspace. install() puts content() into the
 * hooks and registers a factory for the hover controller. A request then goes to the workspace's
 * hover service, whose answer becomes a HoverContent for the reply; the card widget is built only
 * when the content's card function is called.
 */
#include "Views/Hover/HoverCards.h"

#include "App/HoverService.h"
#include "App/Workspace.h"
#include "App/WorkspaceHooks.h"
#include "Editor/EditorPopups.h"
#include "Editor/HoverController.h"
#include "Views/Hover/HoverCard.h"

#include <QPointer>

namespace vesk::HoverCards {

void content(Workspace &workspace, const HoverRequest &request, QObject *context, EditorHooks::Reply<HoverContent> reply)
{
    // The callbacks can outlive this call, so they hold a guarded workspace pointer and their own
    // copy of the qualifier.
    QPointer<Workspace> ws(&workspace);
    const std::optional<QString> qualifier = request.qualifier;
    workspace.hovers().hover(request.token, qualifier, context,
                    [ws, qualifier, reply = std::move(reply)](std::optional<HoverInfo> info) {
                        if (!info || !ws) {
                            reply(std::nullopt);
                            return;
                        }
                        HoverContent content;
                        content.title = info->title;
                        content.subtitle = info->subtitle;
                        content.body = info->helpTitle ? *info->helpTitle : info->summary.value_or(QString());
                        // Each call makes a new card from the copied info, or null once the
                        // workspace is gone.
                        content.card = [ws, info = *info, qualifier](std::function<void()> dismiss) -> QWidget * {
                            if (!ws)
                                return nullptr;
                            return new HoverCard(*ws, info, qualifier, std::move(dismiss));
                        };
                        reply(std::move(content));
                    });
}

void install(WorkspaceHooks &hooks, std::function<qint64()> hoverDelay)
{
    hooks.hoverContent = &content;
    hooks.jumpToDefinition = [](Workspace &workspace, const HoverRequest &request) {
        workspace.hovers().jumpToDefinition(request);
    };
    EditorPopups::registerFactory(EditorPopupKind::hover, [hoverDelay](EditorSession &session) {
        return std::make_unique<HoverController>(session, hoverDelay);
    });
}

} // namespace vesk::HoverCards
