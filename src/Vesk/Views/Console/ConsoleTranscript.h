#pragma once

#include "Console/ConsoleRow.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

namespace vesk {

class ConsoleRowView;
class ConsoleWelcome;
class Workspace;

// The scrolling transcript of the console: the cells of the workspace's
// console model as rows, drawn by row views made only for the rows in or
// near the visible area and kept by row identity while they stay there.
// Row heights are kept per row and width; a row is measured again only when
// it draws differently, and rows never shown have estimated heights until
// they come near the visible area.
//
// Following the output: the view keeps itself at the bottom while it
// follows. A scroll by the user (the offset moves while the content height
// does not) decides following by how far the end lies below the visible
// area; content growth never changes it; a new newest cell (or none after
// clearing), and a line the user submits, turn it on.
class ConsoleTranscript : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qreal followDistance = 40;
    static constexpr int sidePadding = 14;
    static constexpr int topPadding = 12;
    static constexpr int bottomPadding = 12;
    static constexpr int bottomMargin = 4;

    explicit ConsoleTranscript(Workspace &workspace, QWidget *parent = nullptr);
    ~ConsoleTranscript() override;

    bool followsOutput() const { return m_follows; }
    qreal fontSize() const { return m_fontSize; }
    const QList<ConsoleRow> &rows() const { return m_rows; }
    // How far the end of the content lies below the visible area.
    qreal distanceToEnd() const;
    qreal contentHeight() const { return m_contentHeight; }
    // The row views that exist now, and the one of a row, if made.
    QList<ConsoleRowView *> rowViews() const { return m_views.values(); }
    ConsoleRowView *rowView(const ConsoleRow::ID &id) const { return m_views.value(id); }
    ConsoleWelcome *welcome() const { return m_welcome; }
    // Brings the rows up to date with the model now instead of at the next
    // turn of the event loop.
    void refreshNow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Measure {
        ConsoleRow row;
        qreal width = 0;
        qreal height = 0;
        bool exact = false;
    };
    struct CellRows {
        qint64 revision = 0;
        QList<ConsoleRow> rows;
    };

    void scheduleRefresh();
    void refreshRows();
    void preferencesChanged(const QString &key);
    void plotsChanged();
    qreal plotHeight(qint64 page) const;
    void reportWidth();
    qreal contentWidth() const;
    qreal welcomeHeight() const;
    qreal heightOf(const ConsoleRow &row);
    qreal estimate(const ConsoleRow &row, qreal width) const;
    void computeTops();
    void applyRange();
    void layoutWindow();
    void placeViews();
    void remeasureViews();
    void userScrolled(int value);
    void dropViews();
    qsizetype rowAt(qreal y) const;

    Workspace &m_workspace;
    qreal m_fontSize;
    bool m_showChanges;
    bool m_follows = true;
    std::optional<QUuid> m_lastCellID;
    bool m_refreshScheduled = false;
    // Set while the view moves its own scroll bar.
    int m_adjusting = 0;

    QHash<QUuid, CellRows> m_cellRows;
    QList<ConsoleRow> m_rows;
    QList<qreal> m_heights;
    // Content coordinates of each row's top, one more for the end.
    QList<qreal> m_tops;
    qreal m_contentHeight = 0;
    QHash<ConsoleRow::ID, Measure> m_measures;
    QHash<ConsoleRow::ID, ConsoleRowView *> m_views;
    ConsoleWelcome *m_welcome = nullptr;
    int m_reportedWidth = -1;
};

} // namespace vesk
