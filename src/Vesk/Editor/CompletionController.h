#pragma once

#include "Editor/CompletionResult.h"
#include "Editor/EditorPopup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

class EditorSession;

// The completion list of one editor: when to ask the session's completion
// provider (for the caret's line up to the caret), which answers to drop
// as stale, how the list narrows as the user types on, and what accepting
// an item inserts. It shows the list in the process's one
// CompletionPanel. Offsets are UTF-16 units of the session's text.
class CompletionController : public QObject, public EditorPopup {
    Q_OBJECT

public:
    // Delays after typing before asking: an identifier's third character,
    // "(" or "," inside a call; "$", "@" and the second ":".
    static constexpr int wordDelayMs = 180;
    static constexpr int operatorDelayMs = 120;

    explicit CompletionController(EditorSession &session);
    ~CompletionController() override;

    bool isVisible() const override { return m_visible; }
    void hide() override;
    void textDidChange(std::optional<char16_t> typed) override;
    void selectionDidChange() override;
    void move(int step) override;
    void accept() override { accept(std::nullopt); }
    void request(bool explicitRequest, bool tabFallback) override { request(explicitRequest, tabFallback, 0); }

    // Asks after `delayMs`, replacing a pending request.
    void request(bool explicitRequest, bool tabFallback, int delayMs);
    // Inserts the item at `index` of the shown list, the selected one
    // without an index.
    void accept(std::optional<qsizetype> index);

    // Whether a request waits for its delay or its answer.
    bool isPending() const { return m_task != 0; }
    int pendingDelay() const { return m_delay.isActive() ? m_delay.interval() : -1; }
    qint64 anchor() const { return m_anchor; }
    const QString &baseToken() const { return m_baseToken; }
    const QList<CompletionItem> &items() const { return m_items; }
    const QList<CompletionItem> &filtered() const { return m_filtered; }
    qsizetype selectedIndex() const { return m_selectedIndex; }

    // The text from the anchor to the caret while it can still narrow the
    // list; none once the caret left the token.
    std::optional<QString> currentToken() const;
    // Whether the caret stands in the arguments of a call.
    bool isInsideCall() const;
    // Whether the characters of `needle` appear in `haystack` in order.
    static bool isSubsequence(QStringView needle, QStringView haystack);

    // From the panel: a click selected a row; another controller took the
    // panel.
    void panelDidSelect(qsizetype row);
    void panelWasTaken() { m_visible = false; }

private:
    void cancel();
    void run();
    void present(const std::optional<CompletionResult> &answer, qint64 caret, bool tabFallback);
    void refilter();
    void show();

    EditorSession &m_session;
    QTimer m_delay;
    // The pending request's number, 0 when none is pending.
    quint64 m_task = 0;
    quint64 m_requestID = 0;
    bool m_tabFallback = false;
    qint64 m_anchor = 0;
    QString m_baseToken;
    QList<CompletionItem> m_items;
    QList<CompletionItem> m_filtered;
    qsizetype m_selectedIndex = 0;
    bool m_visible = false;
};

} // namespace vesk
