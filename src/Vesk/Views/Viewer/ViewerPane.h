#pragma once

#include "R/RPackage.h"
#include "Views/PaneEmptyState.h"
#include "Views/Viewer/ViewerActivity.h"
#include "Views/Viewer/ViewerWebView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QWebEngineProfile;

namespace vesk {

class ElidedLabel;
class WebViewHost;
class EditorDocument;
class Workspace;

// The inspector's Viewer tab: the page R or the user put there, under its
// address and buttons, with a capsule while a report knits; without a page
// the knit's or Pandoc's progress; the last problem over either page or
// empty state. Everything it shows lives in the workspace's viewer state.
class ViewerPane : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Page, Activity, Problem, Empty };
    // A problem over the page when nothing runs; otherwise the page (with
    // the activity's capsule), then the activity, then the empty state.
    static Shown choose(bool hasPage, bool hasActivity, bool hasProblem);

    // The code of the first installed widget package's example; none when
    // none of them is installed.
    static std::optional<QString> widgetExample(const QList<RPackage> &installed);
    // The new R Markdown report: 18 lines, no final line feed.
    static QString reportTemplate();
    // The address capsule's label and tooltip.
    static QString addressText(const QUrl &url);
    static QString addressToolTip(const QUrl &url);

    ViewerPane(Workspace &workspace, QWebEngineProfile *profile, QWidget *parent = nullptr);

    Shown shown() const { return m_shown; }
    ViewerWebView *webView() const { return m_view; }
    // The activity display: compact over a page, or filling the pane.
    ViewerActivity *activity() const { return m_activity; }
    // A capsule on its way out, until its exit ends; else nullptr.
    ViewerActivity *leavingCapsule() const { return m_leaving; }
    static constexpr int capsuleTop = 10;
    static constexpr int capsuleMotionMs = 220;
    // The empty or problem state.
    PaneEmptyState *state() const { return m_state; }
    QWidget *header() const { return m_header; }
    ElidedLabel *addressLabel() const { return m_address; }
    // The header's buttons, in order.
    QList<QToolButton *> headerButtons() const;

    QList<PaneEmptyState::Suggestion> viewerSuggestions();
    QList<PaneEmptyState::Suggestion> pandocSuggestions();
    QList<PaneEmptyState::Suggestion> knitFailureSuggestions();
    void openHTMLFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void showPage(const QUrl &url);
    void dropPage();
    void showState(const QString &symbol, const QString &title, const QString &message,
                   QList<PaneEmptyState::Suggestion> suggestions);
    void placeCapsule();
    // The capsule comes down from above the top edge while it fades in,
    // and goes back up fading out.
    void enterCapsule();
    void dropCapsule();
    void paintHeader();
    std::shared_ptr<EditorDocument> selectedReport() const;
    QToolButton *iconButton(const QString &symbol, const QString &help);

    Workspace &m_workspace;
    QWebEngineProfile *m_profile = nullptr;
    Shown m_shown = Shown::Empty;
    QWidget *m_page = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_addressIcon = nullptr;
    ElidedLabel *m_address = nullptr;
    QToolButton *m_reload = nullptr;
    QToolButton *m_reveal = nullptr;
    QToolButton *m_browser = nullptr;
    QToolButton *m_clear = nullptr;
    // Holds the page's view; the stage is where it and the capsule show.
    WebViewHost *m_host = nullptr;
    QWidget *m_stage = nullptr;
    QPointer<ViewerWebView> m_view;
    QPointer<ViewerActivity> m_activity;
    QPointer<ViewerActivity> m_leaving;
    QPointer<PaneEmptyState> m_state;
};

} // namespace vesk
