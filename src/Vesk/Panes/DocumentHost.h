#pragma once

#include "R/RouteEvents.h"
#include "Support/WorkspaceAlert.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

class DataSource;
class EditorDocument;

// What the document store needs of the window that holds it, filled by the
// workspace. A store without a window (every member empty) shows its
// questions application-modal through the platform and leaves the rest out.
struct DocumentHost {
    // Where the store takes the R events it owns (View, OpenFile, Ready).
    RouteEvents route;
    // The window's project folder; none without a project.
    std::function<std::optional<QString>()> projectFolder;
    // Whether the window shows a dialog of its own already.
    std::function<bool()> hasSheet;
    // A window-modal question; the answer comes once, never after `context`
    // is gone.
    std::function<void(const WorkspaceAlert &alert, WorkspaceAlert::Answer answer)> present;
    // A problem with one button, shown without waiting for it.
    std::function<void(const QString &message, const QString &informativeText)> showProblem;
    // Brings the window to the front; false when it has none.
    std::function<bool()> bringForward;
    // A note in the window's console.
    std::function<void(const QString &text)> note;
    std::function<void(const QUrl &url)> showInViewer;
    std::function<void(const QUrl &file)> importData;
    // True, with the window telling the user, when the script's proposal
    // waits for review and `action` must not go on.
    std::function<bool(const EditorDocument &document, const QString &action)> waitsForReview;
    // The script's text without a pending proposal's change.
    std::function<QString(const EditorDocument &document)> reviewedText;
    std::function<void(const EditorDocument &document)> documentClosed;
    // The user changed the script's text: its syntax is checked again.
    std::function<void(EditorDocument &document)> textEdited;
    // The window's R data views; none without a window, so no data tab opens.
    std::function<DataSource *()> dataSource;
    // R forgets a closed tab's view, when R is there to hear it.
    std::function<void(const QString &expr)> dropView;
    // The window's agent conversations take up the project's key (restoring
    // its saved ones when `claimed`), claim a key taken up unclaimed once
    // the window takes the project over, and let it go when the session
    // ends.
    std::function<void(const QString &key, bool claimed)> agentsBeginSession;
    std::function<void()> agentsEndSession;
    std::function<void()> agentsClaimSession;
};

} // namespace vesk
