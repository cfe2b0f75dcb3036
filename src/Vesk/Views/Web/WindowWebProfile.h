#pragma once

class QWebEngineProfile;
class QWidget;

namespace vesk {

class HelpSchemeHandler;
class Workspace;

// The one web profile of a window, off the record, made on first use as a
// child of the top-level window so it outlives every page of the window's
// panes. A scheme handler belongs to a profile and a request names no
// page, so this is how a help request reaches the window's own R.
namespace WindowWebProfile {

// The profile of the window that holds `widget`.
QWebEngineProfile *of(QWidget *widget, Workspace &workspace);
// Its help scheme's handler.
HelpSchemeHandler *helpScheme(QWebEngineProfile *profile);

} // namespace WindowWebProfile

} // namespace vesk
