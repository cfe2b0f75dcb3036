#pragma once

#include "EnumeratorCheck.h"
#include "RSyntax/TextRange.h"

#include <QPointF>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class EditorSession;

// The floating helpers that follow an editor's text.
enum class EditorPopupKind : quint8 { completion, signature, hover };
inline constexpr int editorPopupKindCount = int(EditorPopupKind::hover) + 1;
static_assert(isEnumeratorCount<EditorPopupKind, editorPopupKindCount>(), "the count is the last kind + 1");

// One such helper as its editor sees it. The editor's EditorPopups makes
// each on first use through the factory registered for its kind, tells it
// of every edit and selection change and hides it when the editor scrolls,
// loses its window or runs a command.
class EditorPopup {
public:
    virtual ~EditorPopup() = default;

    virtual bool isVisible() const = 0;
    // Cancels pending requests and hides the panel.
    virtual void hide() = 0;

    // A character edit of (replaced, newLength), before the source model
    // hears of it: positions remembered in the old text move across it.
    virtual void editDidReplace(TextRange replaced, qint64 newLength) {}
    // After a finished change; `typed` is the one code unit typed, if any.
    virtual void textDidChange(std::optional<char16_t> typed) {}
    virtual void selectionDidChange() {}
    // The text view lost keyboard focus; a hover card stays.
    virtual void focusDidLeave() { hide(); }
    // The pointer moved over the text view (viewport coordinates).
    virtual void pointerDidMove(QPointF position) {}
    // The pointer left the text view.
    virtual void pointerDidLeave() {}

    // A list's keys while it shows: Up and Down move its selection, Return,
    // Tab and Shift-Tab accept the selected item.
    virtual void move(int step) {}
    virtual void accept() {}
    // Asks for a list at once; with `tabFallback`, a soft tab goes in when
    // there is nothing to offer.
    virtual void request(bool explicitRequest, bool tabFallback) {}
};

// An empty factory stands for the editor's own completion list and
// signature hint; there is no hover card of its own.
using EditorPopupFactory = std::function<std::unique_ptr<EditorPopup>(EditorSession &session)>;

} // namespace vesk
