#pragma once

#include "Editor/CodeLanguage.h"
#include "R/RSession.h"

#include <QString>

#include <optional>

namespace vesk {

// When the toolbar's Run and Stop can act, and what Run's help says.
namespace RunControlState {

// `selectedScript`: the language of the selected tab when it is a script;
// none for no tab or a data tab.
bool runEnabled(const std::optional<CodeLanguage> &selectedScript, const RSession::Status &status);
// "Knit the document (…)" for R Markdown, "Source the script (…)" otherwise,
// with the shortcut of Source or Knit.
QString runHelp(const std::optional<CodeLanguage> &selectedScript);
// `requestActivity`: what R, or a background R for it, does for a request
// the user waits for (a data view's page or profile), empty for none.
bool stopEnabled(bool isExecuting, const RSession::Status &status, const QString &requestActivity = QString());

} // namespace RunControlState
} // namespace vesk
