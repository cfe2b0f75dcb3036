/*
 * Lays out one R function signature as coloured text, sizes and places a floating panel for it,
 * and paints it. An editor's controller presents through the shared instance and becomes its
 * owner, which displaces the previous one; a release from any other controller is ignored.
 * Presenting fills the text document and stores its capped size, and painting later clips to that
 * same size, so the two must stay in step.
 */
#include "Editor/SignatureHintPanel.h"

#include "Editor/CompletionPanel.h"
#include "Editor/EditorTheme.h"
#include "Editor/PopupGeometry.h"
#include "Editor/SignatureController.h"
#include "Support/SystemColors.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace vesk {

namespace {

QPointer<SignatureHintPanel> &sharedPanel()
{
    // A QPointer turns null when the panel is deleted, so shared() then builds a new one instead
    // of handing out a dangling pointer.
    static QPointer<SignatureHintPanel> panel;
    return panel;
}

} // namespace

SignatureHintPanel *SignatureHintPanel::shared()
{
    if (!sharedPanel())
        sharedPanel() = new SignatureHintPanel();
    return sharedPanel();
}

// May return null; asking here creates no panel.
SignatureHintPanel *SignatureHintPanel::existing()
{
    return sharedPanel();
}

SignatureHintPanel::SignatureHintPanel() : FloatingPanel(6, Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Signature"));
    resize(200, 24);
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
}

void SignatureHintPanel::present(const QString &signature, qreal fontSize, const QRect &anchor, QWidget *parent,
                                 SignatureController *owner)
{
    // The displaced owner hears of it while it is still recorded as owner. The same owner
    // presenting again gets no notice.
    if (m_owner && m_owner != owner)
        m_owner->panelWasTaken();
    m_owner = owner;
    if (parent)
        setPalette(parent->palette());

    // The palette was taken from the parent just before, so the colours suit that editor's
    // appearance.
    const StyledText styled = EditorTheme::attributedString(signature, fontSize, CodeLanguage::r, palette());
    m_document.clear();
    QTextOption option = m_document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
    if (!styled.formats.isEmpty())
        m_document.setDefaultFont(styled.formats.first().format.font());
    QTextCursor cursor(&m_document);
    qsizetype at = 0;
    for (const QTextLayout::FormatRange &range : styled.formats) {
        // Text that no range covers is inserted as well, so the document holds the whole
        // signature. This counts on ranges in ascending order without overlap.
        if (range.start > at)
            cursor.insertText(styled.text.mid(at, range.start - at));
        cursor.insertText(styled.text.mid(range.start, range.length), range.format);
        at = range.start + range.length;
    }
    if (at < styled.text.size())
        cursor.insertText(styled.text.mid(at));

    // Wrapped at 560, and no more than four lines.
    m_document.setTextWidth(-1);
    // The ideal width is measured unwrapped first, so a short signature keeps its natural width.
    if (m_document.idealWidth() > PopupGeometry::signatureWrapWidth)
        m_document.setTextWidth(PopupGeometry::signatureWrapWidth);
    const qreal lineHeight = QFontMetricsF(m_document.defaultFont()).lineSpacing();
    const QSizeF laidOut = m_document.size();
    // Rounded up so that no fraction of a pixel is cut off. Six lines of 15.5 would be 93 high;
    // the cap makes it 62.
    m_textSize = QSizeF(std::ceil(std::min<qreal>(m_document.idealWidth(), PopupGeometry::signatureWrapWidth)),
                        std::ceil(std::min<qreal>(laidOut.height(), maximumLines * lineHeight)));

    const QSize size = PopupGeometry::signatureSize(m_textSize);
    const QRect area = PopupGeometry::area(parent ? parent->window() : nullptr);
    QPoint origin = PopupGeometry::signatureOrigin(anchor, size, area);
    if (const CompletionPanel *list = CompletionPanel::existing(); list && list->isVisible())
        origin = PopupGeometry::clearOf(origin, size, anchor, list->geometry(), area);
    attach(parent);
    setGeometry(QRect(origin, size));
    show();
    raise();
    update();
}

void SignatureHintPanel::release(SignatureController *owner)
{
    // A late release from a displaced owner must not hide the hint that another editor shows now.
    if (m_owner != owner)
        return;
    m_owner = nullptr;
    hide();
}

void SignatureHintPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintFace(painter);
    painter.translate(9, 5);
    const QRectF clip(QPointF(0, 0), m_textSize);
    // Set after the translation, so the clip is in text coordinates and cuts the lines beyond the
    // cap.
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, SystemColors::label(palette()));
    context.clip = clip;
    m_document.documentLayout()->draw(&painter, context);
}

} // namespace vesk
