#pragma once

#include "Support/WorkspaceAlert.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class DocumentStore;
class EditorDocument;

// What the find model and the replacer need of their window, filled by the
// workspace. A host left empty is a window that has gone: nothing is
// searched or changed.
struct FindHost {
    std::function<DocumentStore *()> documents;
    // The folder a project search starts from: the project, else R's
    // working directory.
    std::function<QString()> baseFolder;
    // A window-modal question; the answer is the chosen button's index.
    std::function<void(const WorkspaceAlert &alert, WorkspaceAlert::Answer answer)> present;
    std::function<void(const QString &message, const QString &informativeText)> showProblem;
    std::function<void(const std::shared_ptr<EditorDocument> &document, int delayMs)> scheduleSyntaxCheck;
};

} // namespace vesk
