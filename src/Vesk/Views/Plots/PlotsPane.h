#pragma once

#include "Panes/PlotStore.h"
#include "Views/PaneEmptyState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QScrollArea;
class QHBoxLayout;
class QStackedLayout;
class QToolButton;

namespace vesk {

class BusySpinner;
class PlotArea;
class PlotCard;
class PlotExportOptions;
class PlotSession;
class PlotStripThumbnail;
class Workspace;

// The inspector's Plots tab: the selected page of the workspace's plot
// store large, a pager and actions below it and, from two pages on, a strip
// of thumbnails that keeps the selected one in view; with no plots, an
// empty state. It tells the plot session how much room the image has and
// when it is off screen; the session decides what R draws. Its state is
// all in the store and the session.
class PlotsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 74;

    // The save panel of an export: the suggested name, the starting folder,
    // the format, and the options it shows and edits. The answer is the
    // chosen path, none when cancelled.
    struct ExportPanel {
        QString name;
        QString folder;
        QString format;
        PlotExportOptions *options = nullptr;
    };
    using ExportPanelRunner = std::function<void(const ExportPanel &panel, QObject *context,
                                                 std::function<void(const std::optional<QString> &)> chosen)>;
    // Tests answer the panel themselves; empty: the desktop's dialog.
    void setExportPanelRunner(ExportPanelRunner runner) { m_exportPanel = std::move(runner); }
    static void runExportPanel(const ExportPanel &panel, QObject *context,
                               std::function<void(const std::optional<QString> &)> chosen);

    explicit PlotsPane(Workspace &workspace, QWidget *parent = nullptr);
    ~PlotsPane() override;

    // The empty state's suggestions: R code to try, while R runs.
    QList<PaneEmptyState::Suggestion> suggestions() const;
    // Only the page's image goes on the clipboard, once R has drawn it.
    void copyImage(qint64 page);
    // The plot menu of one page, for the card's context menu.
    QMenu *plotMenu(qint64 page, QWidget *parent);
    // Asks for a file and has R draw the page into it ("png", "pdf", "svg").
    void exportPlot(qint64 page, const QString &format);
    // A window of its own with the page's bitmap (drawn first when it has
    // none), then R's PDF of it.
    void openInWindow(qint64 page);

    PaneEmptyState *emptyState() const { return m_empty; }
    PlotArea *plotArea() const { return m_area; }
    PlotCard *card() const;
    BusySpinner *spinner() const;
    // What stands in the card's place when R could not draw the page.
    QLabel *problemNote() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *removeButton() const { return m_remove; }
    QToolButton *exportButton() const { return m_export; }
    QToolButton *openButton() const { return m_open; }
    // Asks the Plot Designer to improve the selected page.
    QToolButton *improveButton() const { return m_improve; }
    QLabel *counter() const { return m_counter; }
    QScrollArea *strip() const { return m_strip; }
    QList<PlotStripThumbnail *> thumbnails() const { return m_thumbnails; }

    // The counter's text: "N of M".
    static QString counterText(std::optional<qsizetype> index, qsizetype count);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showWindow(qint64 page);
    void fillPlotMenu(QMenu *menu, qint64 page);
    void refreshSuggestions();
    void refreshStrip();
    void selectionChanged();
    // Scrolls the strip to the selected thumbnail once its row is laid out.
    void revealSelected();
    // The same at the next turn, once a layout in progress has settled.
    void revealSelectedLater();
    void reportEmptySize();
    void paintIcons();
    QToolButton *controlButton(const QString &symbol, const QString &help);

    Workspace &m_workspace;
    // The workspace's; guarded, as the pane may outlive its plots.
    QPointer<PlotSession> m_session;
    QStackedLayout *m_stack = nullptr;
    PaneEmptyState *m_empty = nullptr;
    QWidget *m_content = nullptr;
    PlotArea *m_area = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_remove = nullptr;
    QToolButton *m_export = nullptr;
    QToolButton *m_open = nullptr;
    QToolButton *m_improve = nullptr;
    ExportPanelRunner m_exportPanel;
    QLabel *m_counter = nullptr;
    QScrollArea *m_strip = nullptr;
    QHBoxLayout *m_stripRow = nullptr;
    QList<PlotStripThumbnail *> m_thumbnails;
};

} // namespace vesk
