#pragma once

#include "Panes/HelpResponse.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QWebEngineUrlRequestJob;

namespace vesk {

class HelpModel;

// Answers the "rhelp" URLs of one window's web profile by asking that
// window's help model: each request is R's help server reply made into a
// page.
// Paths that climb out with ".." and code pages the user did not just
// click are refused. Main thread only.
class HelpSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit HelpSchemeHandler(HelpModel &help, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // The one code page the user has just clicked, served once.
    const std::optional<QUrl> &approvedRun() const { return m_approvedRun; }
    void setApprovedRun(const std::optional<QUrl> &url) { m_approvedRun = url; }

    // The application's look now: its palette's accent and darkness, and
    // help.css.
    static HelpResponse::Look currentLook();
    // A resource's text ("help.js", "help.css"); empty when missing.
    static QString resource(const QString &name);

    // Requests answered so far; for tests.
    int answered() const { return m_answered; }

private:
    void respond(const QPointer<QWebEngineUrlRequestJob> &job, const QUrl &url, const std::optional<JSONValue> &reply,
                 const std::optional<QByteArray> &bytes);

    QPointer<HelpModel> m_help;
    std::optional<QUrl> m_approvedRun;
    int m_answered = 0;
};

} // namespace vesk
