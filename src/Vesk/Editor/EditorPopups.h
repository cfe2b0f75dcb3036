#pragma once

#include "Editor/EditorPopup.h"
#include "RSyntax/TextRange.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class QWidget;

namespace vesk {

class EditorSession;

// The popups of one editor: the completion list, the signature hint and
// the hover card. Each is made on first use through the factory registered
// for its kind, hears of every edit, finished change, selection change,
// focus loss and pointer exit, and is hidden when the editor scrolls, runs
// a command or its window is deactivated. They place themselves with
// `screenRect`.
class EditorPopups : public QObject {
    Q_OBJECT

public:
    explicit EditorPopups(EditorSession &session);
    ~EditorPopups() override;

    // The popup of a kind, if it was made.
    EditorPopup *popup(EditorPopupKind kind) const;
    // Makes it through the registered factory on first use; nothing when
    // no factory is registered for the kind, or once the editor is going.
    EditorPopup *ensure(EditorPopupKind kind);
    // The factories are process-wide, as the popup panels are.
    static void registerFactory(EditorPopupKind kind, EditorPopupFactory factory);
    // The first popup on screen of the completion list, the signature hint
    // and the hover card.
    EditorPopup *shown() const;
    void hideAll();

    // A character edit, before the source model hears of it.
    void editDidReplace(TextRange replaced, qint64 newLength);
    // A finished change; while notices are held (a change made as typing,
    // until its selection is set) the last one waits for the release.
    void textDidChange(std::optional<char16_t> typed);
    void holdTextNotices();
    void releaseTextNotices();
    void selectionDidChange();
    void focusDidLeave();
    void pointerDidLeave();

    // The window the editor is in: its deactivation hides the popups;
    // without one they are hidden.
    void watchWindow(QWidget *window);
    // Hides them and makes no more: the editor is going.
    void retire();

    // The range's rectangle in global screen coordinates; nothing when the
    // text view is not shown.
    std::optional<QRect> screenRect(TextRange range) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorSession &m_session;
    std::unique_ptr<EditorPopup> m_popups[editorPopupKindCount];
    QPointer<QWidget> m_window;
    bool m_retired = false;
    bool m_holding = false;
    std::optional<std::optional<char16_t>> m_heldNotice;
};

} // namespace vesk
