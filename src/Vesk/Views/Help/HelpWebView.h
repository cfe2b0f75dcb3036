#pragma once

#include <QWebEngineView>

class QWebEngineProfile;

namespace vesk {

class HelpBridge;
class HelpPage;
class Workspace;

// The web view of the help pane: R's help pages through the window's
// "rhelp" scheme, help.js in a script world of its own talking to the
// window over a web channel, and the help navigation policy. It registers
// with the help model when made and loads the model's page (or the help
// home); it lives only while the Help tab is shown.
class HelpWebView : public QWebEngineView {
    Q_OBJECT
public:
    HelpWebView(Workspace &workspace, QWebEngineProfile *profile, QWidget *parent = nullptr);

    HelpPage *helpPage() const { return m_page; }

protected:
    void changeEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Workspace &m_workspace;
    HelpPage *m_page = nullptr;
    bool m_dark = false;
};

} // namespace vesk
