#pragma once

#include "Agents/AssistantPane/MarkdownBlocks.h"

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace vesk {

class Workspace;

// An agent's reply drawn from its Markdown: one view per block, top to
// bottom. Every new text is parsed whole, but a view is kept by its
// block's index and touched only when that block changed, so a streaming
// reply redraws its last block.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    MarkdownView(Workspace &workspace, const QString &text = QString(), QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);

    // Run and Insert are offered for R: no language, "r" in either case,
    // or a chunk header "{r…".
    static bool showsRun(const QString &language);

    const QList<MarkdownBlocks::Block> &blocks() const { return m_blocks; }
    const QList<QWidget *> &blockViews() const { return m_views; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QWidget *makeView(const MarkdownBlocks::Block &block);
    // False when the view cannot show the block and must be replaced.
    bool updateView(QWidget *view, const MarkdownBlocks::Block &block);
    void openLink(const QUrl &url);

    Workspace &m_workspace;
    QString m_text;
    QVBoxLayout *m_column;
    QList<MarkdownBlocks::Block> m_blocks;
    QList<QWidget *> m_views;
};

} // namespace vesk
