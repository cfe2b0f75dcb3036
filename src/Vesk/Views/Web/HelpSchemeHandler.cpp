/*
 * Answers a help request in up to three steps: its path is checked, the help model is asked, and a
 * file named in the reply is read on a pool thread. Refusals, replies and file contents all go out
 * through respond(), which builds the page and hands it to the job. The job can go away during
 * either wait, so it travels in a QPointer that is tested again after each one.
 */
#include "Views/Web/HelpSchemeHandler.h"

#include "GuardedContinuation.h"
#include "Panes/HelpModel.h"
#include "Preferences/AppAppearance.h"
#include "Support/SystemColors.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>

namespace vesk {

HelpSchemeHandler::HelpSchemeHandler(HelpModel &help, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_help(&help)
{
}

QString HelpSchemeHandler::resource(const QString &name)
{
    // Each name is read once per process; a missing resource is remembered as an empty string and
    // not looked for again.
    static QHash<QString, QString> read;
    auto it = read.find(name);
    if (it == read.end()) {
        QFile file(QStringLiteral(":/vesk/") + name);
        it = read.insert(name, file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    }
    return *it;
}

HelpResponse::Look HelpSchemeHandler::currentLook()
{
    const QPalette palette = QApplication::palette();
    HelpResponse::Look look;
    look.accent = SystemColors::accent(palette).name(QColor::HexRgb).toUpper();
    look.dark = AppAppearances::isDark(palette);
    look.css = resource(QStringLiteral("help.css"));
    return look;
}

void HelpSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.isEmpty() || !m_help) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    QPointer<QWebEngineUrlRequestJob> tracked(job);
    const QString path = HelpResponse::requestPath(url);
    if (HelpResponse::climbs(path)) {
        respond(tracked, url, HelpResponse::refusal(), std::nullopt);
        return;
    }
    if (HelpResponse::runsCode(path)) {
        // Approval is for the page, whatever fragment the link carried.
        const QUrl bare = url.adjusted(QUrl::RemoveFragment);
        // Approval for /x#a also serves /x#b, but not /x?q=1, since the query still counts.
        if (!m_approvedRun || m_approvedRun->adjusted(QUrl::RemoveFragment) != bare) {
            respond(tracked, url, HelpResponse::refusal(), std::nullopt);
            return;
        }
        // Used up before R is asked, so a second request for the same page is refused until it is
        // approved again.
        m_approvedRun.reset();
    }
    // A job that goes away before R answers is dropped: its pointer is
    // empty by then.
    const std::optional<QString> query =
        url.hasQuery() ? std::optional<QString>(url.query(QUrl::FullyEncoded)) : std::nullopt;
    m_help->page(
        path, query, this,
        [this, tracked, url](std::optional<JSONValue> answer) {
            if (!tracked)
                return;
            if (!answer) {
                respond(tracked, url, std::nullopt, std::nullopt);
                return;
            }
            const JSONValue reply = *answer;
            const std::optional<QString> file = reply["file"].string();
            if (!file) {
                respond(tracked, url, reply, std::nullopt);
                return;
            }
            const auto read = guarded(this, [this, tracked, url, reply](const std::optional<QByteArray> &bytes) {
                if (tracked)
                    respond(tracked, url, reply, bytes);
            });
            QThreadPool::globalInstance()->start([read, path = *file] {
                // Stays without a value when the file can't be opened, while an empty file gives
                // empty bytes.
                std::optional<QByteArray> bytes;
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    bytes = file.readAll();
                // Goes back through the application's event loop, because the job may only be
                // touched on the main thread.
                QMetaObject::invokeMethod(qApp, [read, bytes] { read(bytes); }, Qt::QueuedConnection);
            });
        });
}

void HelpSchemeHandler::respond(const QPointer<QWebEngineUrlRequestJob> &job, const QUrl &url,
                                const std::optional<JSONValue> &reply, const std::optional<QByteArray> &bytes)
{
    if (!job)
        return;
    const HelpResponse::Response response = HelpResponse::build(url, reply, bytes, currentLook());
    // The job reads the buffer after reply() has returned, so the buffer is the job's child and
    // lives as long as it does.
    auto *buffer = new QBuffer(job);
    buffer->setData(response.body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(response.contentType, buffer);
    ++m_answered;
}

} // namespace vesk
