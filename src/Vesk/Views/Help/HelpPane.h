#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineProfile;

namespace vesk {

class HelpWebView;
class HoverPopover;
class Workspace;

// The inspector's Help tab: Back, Forward, All packages and a search field
// over the help web view. Made when the tab is shown, gone when another is.
class HelpPane : public QWidget {
    Q_OBJECT
public:
    HelpPane(Workspace &workspace, QWebEngineProfile *profile, QWidget *parent = nullptr);
    ~HelpPane() override;

    HelpWebView *webView() const { return m_view; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *homeButton() const { return m_home; }
    QLineEdit *searchField() const { return m_search; }
    // "Also in: …" under the header while a searched topic has other pages.
    QLabel *choicesLabel() const { return m_choices; }
    // The panel of the card over a word of the page; made when first shown.
    HoverPopover *hoverPopover() const { return m_popover.get(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    QToolButton *iconButton(const QString &symbol, const QString &help);
    void paintIcons();
    void refresh();
    void showHoverCard();
    void showChoices();

    Workspace &m_workspace;
    HelpWebView *m_view = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_home = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_choices = nullptr;
    std::unique_ptr<HoverPopover> m_popover;
};

} // namespace vesk
