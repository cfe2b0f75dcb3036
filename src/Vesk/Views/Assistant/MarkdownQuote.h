#pragma once

#include <QWidget>

namespace vesk {

class MarkdownView;
class Workspace;

// A quote of an agent's reply: its Markdown in the secondary colour behind
// a bar down its leading edge.
class MarkdownQuote : public QWidget {
    Q_OBJECT
public:
    static constexpr int barWidth = 3;
    static constexpr int indent = 12;

    MarkdownQuote(Workspace &workspace, const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    MarkdownView *content() const { return m_content; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MarkdownView *m_content;
};

} // namespace vesk
