#pragma once

#include "Editor/EditorPopup.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class EditorSession;

// The signature hint of one editor: once "(" opens a call after a
// function's name, it asks the session's signature provider for the
// function's signature and shows it above the call while the caret stays
// between the parentheses. The parenthesis and the name's start follow
// every edit. It shows the text in the process's one SignatureHintPanel.
class SignatureController : public QObject, public EditorPopup {
    Q_OBJECT

public:
    struct Name {
        QString text;
        qint64 start = 0;

        friend bool operator==(const Name &, const Name &) = default;
    };

    explicit SignatureController(EditorSession &session);
    ~SignatureController() override;

    bool isVisible() const override { return m_visible; }
    // Also forgets the call: the hint does not come back for it.
    void hide() override;
    void editDidReplace(TextRange replaced, qint64 newLength) override;
    void textDidChange(std::optional<char16_t> typed) override;
    void selectionDidChange() override;

    // Tracks the call whose "(" is at `openParen` and asks for the
    // signature of `name`, which starts at `nameStart` (else that many
    // units before the parenthesis).
    void request(const QString &name, qint64 openParen, std::optional<qint64> nameStart);

    std::optional<qint64> openParen() const { return m_openParen; }
    qint64 nameStart() const { return m_nameStart; }
    bool isPending() const { return m_task != 0; }
    // The function named right before the parenthesis at `paren`, with a
    // package and "::" or ":::" in front of it.
    std::optional<Name> functionName(qint64 paren) const;
    bool caretIsInsideCall() const;

    void panelWasTaken() { m_visible = false; }

private:
    void cancel() { m_task = 0; }
    void hideIfLeft();
    void show(const QString &signature);

    EditorSession &m_session;
    quint64 m_task = 0;
    quint64 m_requestID = 0;
    std::optional<qint64> m_openParen;
    qint64 m_nameStart = 0;
    bool m_visible = false;
};

} // namespace vesk
