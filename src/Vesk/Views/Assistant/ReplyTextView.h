#pragma once

#include <QTextBrowser>

#include <functional>

namespace vesk {

// Read-only, selectable text of an agent's reply: one paragraph, heading,
// list item or table cell, its inline Markdown drawn as formats (never
// handed to Qt as rich text). Its height follows its text at the width it
// is given, up to a number of lines when one is set; it never scrolls.
class ReplyTextView : public QTextBrowser {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl &url)>;

    explicit ReplyTextView(QWidget *parent = nullptr);

    const QString &markdown() const { return m_markdown; }
    // Styles the text again only when it differs.
    void setMarkdown(const QString &markdown);
    // Only links that may open reach the handler.
    void setLinkHandler(LinkHandler handler) { m_onLink = std::move(handler); }
    // 0: no limit.
    void setMaximumLines(int lines);
    void setInsets(const QMargins &insets);
    void setTextAlignment(Qt::Alignment alignment);
    // The widest the text asks for before it wraps; 0: no limit.
    void setMaximumTextWidth(int width);
    void setSelectable(bool selectable);
    // The number of laid-out lines shown at the current width.
    int shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void restyle();
    qreal measure(int textWidth, int *lines = nullptr) const;

    QString m_markdown;
    LinkHandler m_onLink;
    int m_maxLines = 0;
    int m_maxTextWidth = 0;
    QMargins m_insets;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_restyling = false;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

} // namespace vesk
