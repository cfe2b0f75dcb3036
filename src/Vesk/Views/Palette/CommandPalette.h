#pragma once

#include "App/Workspace.h"
#include "Panes/HelpModel.h"
#include "Views/Palette/PaletteItem.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class PaletteRow;

// The window's keyboard launcher: a search panel near the top of the
// window over an invisible backdrop that covers it all. Typing lists
// matching commands, R objects, project files and help topics; Return runs
// the highlighted row, the arrows move the highlight (wrapping), Escape or
// a click outside closes it. Each palette is one opening: it starts empty
// and loads the help topics and the project's files (off the main thread)
// when it is made; answers reach only the palette that asked. It only ever
// clears Workspace::showPalette, never sets it. Main thread only.
class CommandPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 620;
    static constexpr int panelTop = 70;
    static constexpr int searchHeight = 50;
    static constexpr int listMaximumHeight = 380;
    static constexpr qreal panelRadius = 22;
    static constexpr int fadeInMs = 180;

    // Covers `host`, which it follows in size.
    CommandPalette(Workspace &workspace, QWidget *host);
    ~CommandPalette() override;

    // Lays a new palette over `host` each time the workspace's showPalette
    // turns true and removes it when it turns false.
    static void follow(Workspace &workspace, QWidget *host);
    // The palette `host` shows now, if any.
    static CommandPalette *shown(QWidget *host);

    // The list as it would show now, computed afresh.
    QList<PaletteItem> results() const;
    QList<PaletteItem> commandItems() const;

    QString query() const;
    // The highlighted row's position in the list.
    int selection() const { return m_selection; }
    const HelpModel::Topics &topics() const { return m_topics; }
    const QStringList &projectFiles() const { return m_projectFiles; }
    // The listing stopped at its cap: more files exist than it offers.
    bool filesCapped() const { return m_filesCapped; }
    // The Files header of a capped listing: "Files · the first 2,000 of
    // the project's files".
    static QString cappedFilesTitle(qsizetype listed);
    // The files header when none of the listed files matched the query.
    static QString cappedNoFilesTitle(qsizetype listed);
    // Whether each load has answered (the listing answers with nothing for
    // the home folder).
    bool hasTopics() const { return m_topicsLoaded; }
    bool hasListedFiles() const { return m_filesListed; }

    QLineEdit *field() const { return m_field; }
    QWidget *panel() const { return m_panel; }
    QScrollArea *list() const { return m_scroll; }
    // The rows on screen and the section headers above them, in order.
    QList<PaletteRow *> rows() const { return m_rows; }
    QList<QLabel *> headers() const { return m_headers; }

    // Runs the row at `position` of the list computed now: closes the
    // palette first, then calls the row's action. Out of range, nothing.
    void run(int position);
    // Moves the highlight by `step`, wrapping around.
    void move(int step);
    void dismiss();
    // Fades the palette in; the effect is gone when it has.
    void fadeIn();

signals:
    // The list on screen was rebuilt.
    void refreshed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startLoads();
    void applyColors();
    // Rebuilds the list from the state now.
    void refresh();
    // A refresh on the next turn: models change in bursts.
    void scheduleRefresh();
    void placePanel();
    void showSelection();

    Workspace &m_workspace;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_previousFocus;
    int m_selection = 0;
    HelpModel::Topics m_topics;
    QStringList m_projectFiles;
    bool m_topicsLoaded = false;
    bool m_filesListed = false;
    bool m_filesCapped = false;
    // Set when the window takes it off the screen, before it goes.
    bool m_closing = false;
    QTimer m_refreshTimer;

    QWidget *m_panel = nullptr;
    QLabel *m_searchIcon = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_listFrame = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QList<PaletteRow *> m_rows;
    QList<QLabel *> m_headers;
};

} // namespace vesk
