#pragma once

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <optional>

namespace vesk {

// The plain-text layout of an editor's document. Two things differ from
// Qt's own:
// - A change is measured by the range it covers in the new text. Qt's
//   layout measures it by its removed and added characters together, so a
//   change that only restyles a line (new formats replace the line's length
//   by the same length) reaches twice the line's length and clears the
//   layouts of the lines below it, which the next paint lays out again.
// - Formats made for a line while the document reports its change
//   (deferFormats) go on when the layout lays the line out for that change:
//   the line is laid out once, with its new colours, as the plain editor
//   lays out an unstyled line once. Set directly they would throw away the
//   line's old layout, which the layout first measures the line by, and
//   the line would be laid out twice.
class EditorDocumentLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit EditorDocumentLayout(QTextDocument *document);

    // The block's formats for the change the document is reporting now;
    // they go on before the change is laid out.
    void deferFormats(const QTextBlock &block, QList<QTextLayout::FormatRange> formats);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Deferred {
        QTextBlock block;
        QList<QTextLayout::FormatRange> formats;
    };
    // The deferred formats go on; the blocks they went on.
    QList<QTextBlock> applyDeferred();

    QList<Deferred> m_deferred;
    // The block count the layout last saw, as Qt's layout keeps its own.
    std::optional<int> m_blockCount;
};

} // namespace vesk
