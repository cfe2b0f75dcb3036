#pragma once

#include "Agents/MarkdownBlocks.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vesk {

class Workspace;

// An agent's reply drawn from its Markdown: one view per block, top to
// bottom. Every new text is parsed whole, but a view is kept by its
// block's index and touched only when that block changed, so a streaming
// reply redraws its last block. A new text that changes many blocks at
// once (a burst of streamed text) is brought on screen a few blocks at a
// time: once a pass has spent its budget, the rest follows on the next
// turn of the event loop, so the window keeps painting.
class MarkdownView : public QWidget {
    Q_OBJECT
public:
    // The most a pass of setText spends on making and updating block views
    // before it leaves the rest to the next turn of the event loop.
    static constexpr int defaultBuildBudgetMs = 4;

    // The view made with a text shows it whole at once.
    MarkdownView(Workspace &workspace, const QString &text = QString(), QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // Whether some blocks of the text still wait for their views.
    bool isBuilding() const { return m_building; }
    void setBuildBudget(int milliseconds) { m_budgetMs = milliseconds; }

    // Run and Insert are offered for R: no language, "r" in either case,
    // or a chunk header "{r…".
    static bool showsRun(const QString &language);

    // The blocks of the text, and the views of those already built.
    const QList<MarkdownBlocks::Block> &blocks() const { return m_blocks; }
    const QList<QWidget *> &blockViews() const { return m_views; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    // Brings the views up to m_blocks within the budget (none: all of it).
    void build(std::optional<int> budgetMs);
    QWidget *makeView(const MarkdownBlocks::Block &block);
    // False when the view cannot show the block and must be replaced.
    bool updateView(QWidget *view, const MarkdownBlocks::Block &block);
    void openLink(const QUrl &url);

    Workspace &m_workspace;
    QString m_text;
    QVBoxLayout *m_column;
    QList<MarkdownBlocks::Block> m_blocks;
    // What each view shows; behind m_blocks while building.
    QList<MarkdownBlocks::Block> m_shown;
    QList<QWidget *> m_views;
    QTimer m_buildRest;
    int m_budgetMs = defaultBuildBudgetMs;
    bool m_building = false;
};

} // namespace vesk
