#pragma once

#include "Support/StyledText.h"

#include <QString>
#include <QUrl>

class QPalette;

namespace vesk {

// The inline Markdown of agent replies and their table cells as formats
// for a text view: code spans in the 12-point monospaced font on the text
// colour at 6 %, strong text bold, emphasis italic, links in the link
// colour. A link that the desktop should not open is plain text.
namespace ReplyInline {

StyledText styled(const QString &markdown, const QPalette &palette);

// Replies carry what the agent read from the web or from data: only web
// and mail addresses go to the desktop, never files, custom schemes or
// launchers.
bool opensLink(const QUrl &url);

} // namespace ReplyInline

} // namespace vesk
