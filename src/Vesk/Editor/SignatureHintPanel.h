#pragma once

#include "Support/FloatingPanel.h"

#include <QPointer>
#include <QTextDocument>

namespace vesk {

class SignatureController;

// The one signature hint of the process: a function's signature, coloured
// as R code, floating above the call of whichever editor showed it last.
// It takes neither the focus nor the mouse.
class SignatureHintPanel : public FloatingPanel {
    Q_OBJECT

public:
    // At most this many lines show; a longer signature is cut.
    static constexpr int maximumLines = 4;

    static SignatureHintPanel *shared();
    static SignatureHintPanel *existing();

    // Shows `signature` at `fontSize` points above `anchor` (the call's
    // name through its parenthesis, in global coordinates), transient to
    // `parent`'s window.
    void present(const QString &signature, qreal fontSize, const QRect &anchor, QWidget *parent,
                 SignatureController *owner);
    // Hides the panel when `owner` holds it.
    void release(SignatureController *owner);

    SignatureController *owner() const { return m_owner; }
    QString text() const { return m_document.toPlainText(); }
    // The size of the text as laid out.
    QSizeF textSize() const { return m_textSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SignatureHintPanel();

    QPointer<SignatureController> m_owner;
    QTextDocument m_document;
    QSizeF m_textSize;
};

} // namespace vesk
