/*
 * Runs delayed parses of scripts through the R session and puts the results on the documents as
 * diagnostics. schedule() keeps one single-shot timer per document; when it fires, check() sends
 * the request or, with R occupied, adds the document to the waiting set. The Ready and
 * ExecFinished events bring waiting documents back through schedule(). A reply comes later, so its
 * callback holds weak references and compares the text again before it stores anything.
 */
#include "App/SyntaxChecker.h"

#include "Preferences/Preferences.h"
#include "R/RSession.h"
#include "Panes/DocumentStore.h"
#include "Panes/EditorDocument.h"
#include "PrivateFile.h"
#include "RSyntax/ParseCheck.h"

#include <QFile>
#include <QTimer>

namespace vesk {

namespace {

// The code of a long check, removed when the reply has come or when the
// request is dropped without one (R ended, the window closed).
class ParseFile {
public:
    explicit ParseFile(QString path) : m_path(std::move(path)) {}
    ~ParseFile() { remove(); }
    ParseFile(const ParseFile &) = delete;
    ParseFile &operator=(const ParseFile &) = delete;

    const QString &path() const { return m_path; }
    void remove()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        // The emptied path marks the file as removed, so the destructor does nothing after an
        // explicit remove().
        m_path.clear();
    }

private:
    QString m_path;
};

bool isFree(const RSession &session)
{
    return session.status().kind() == RSession::Status::Kind::Idle && !session.isExecuting() &&
           session.queuedExecutions() == 0;
}

} // namespace

SyntaxChecker::SyntaxChecker(RSession &session, DocumentStore &documents, Preferences &preferences,
                             const RouteEvents &route, QObject *parent)
    : QObject(parent), m_session(session), m_documents(documents), m_preferences(preferences)
{
    for (const SessionEvent::Kind kind : {SessionEvent::Kind::Ready, SessionEvent::Kind::ExecFinished})
        route(kind, this, [this](const SessionEvent &) { sessionBecameAvailable(); });
}

SyntaxChecker::~SyntaxChecker() = default;

bool SyntaxChecker::isEnabled() const
{
    return m_preferences.showSyntaxErrors();
}

void SyntaxChecker::cancel(const QUuid &id)
{
    // take() removes the entry before the delete, so the hash never holds a deleted timer; an
    // unknown id gives null and nothing happens.
    if (QTimer *task = m_tasks.take(id))
        delete task;
}

void SyntaxChecker::schedule(const std::shared_ptr<EditorDocument> &document, int delayMs)
{
    if (!document)
        return;
    const QUuid id = document->id();
    // A pending timer has to go before the test below, or it would still start a check after the
    // marks were cleared.
    cancel(id);
    if (!isEnabled() || document->language() == CodeLanguage::plain) {
        document->clearDiagnostics();
        return;
    }
    auto *task = new QTimer(this);
    task->setSingleShot(true);
    task->setInterval(delayMs);
    // The timer holds only a weak reference, so a pending check does not keep a closed document
    // alive.
    const std::weak_ptr<EditorDocument> weak = document;
    connect(task, &QTimer::timeout, this, [this, task, id, weak] {
        // From here on a new schedule() starts a check of its own.
        if (m_tasks.value(id) == task)
            m_tasks.remove(id);
        // The timer is the sender of the signal being handled, so its deletion waits for the event
        // loop.
        task->deleteLater();
        if (const std::shared_ptr<EditorDocument> target = weak.lock())
            check(target);
    });
    m_tasks.insert(id, task);
    task->start();
}

void SyntaxChecker::editorAppeared(const std::shared_ptr<EditorDocument> &document)
{
    if (!document)
        return;
    if (document->diagnosedText() && *document->diagnosedText() == document->text())
        return;
    document->clearDiagnostics();
    schedule(document, appearDelayMs);
}

void SyntaxChecker::check(const std::shared_ptr<EditorDocument> &document)
{
    RSession &session = m_session;
    if (!isFree(session)) {
        m_waiting.insert(document->id());
        return;
    }
    const QString text = document->text();
    const std::optional<ParseCheck::Request> request =
        ParseCheck::request(text, toSourceLanguage(document->language()));
    if (!request) {
        document->setDiagnostics({}, text);
        return;
    }
    std::shared_ptr<ParseFile> file;
    if (ParseCheck::needsFile(*request)) {
        const Result<QString> written = PrivateFile::create(
            QStringLiteral("vesk-parse-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                QStringLiteral(".R"),
            request->code.toUtf8());
        if (!written)
            return;
        // The reply callback holds a second reference, so the file outlives this method.
        file = std::make_shared<ParseFile>(*written);
    }
    const QList<RArgument> arguments =
        ParseCheck::arguments(*request, file ? std::optional<QString>(file->path()) : std::nullopt);
    const std::weak_ptr<EditorDocument> weak = document;
    QPointer<SyntaxChecker> self(this);
    session.request(QStringLiteral("parseCheck"), arguments, {}, nullptr,
                    [self, weak, file, text](const Result<JSONValue> &reply) {
                        // Comes before the early returns, so the file goes at the reply even when
                        // the result is not used.
                        if (file)
                            file->remove();
                        if (!self || !reply)
                            return;
                        const std::shared_ptr<EditorDocument> target = weak.lock();
                        // Compared with the copy taken at the request: after an edit the reported
                        // positions could point at other code.
                        if (!target || target->text() != text || !self->isEnabled())
                            return;
                        target->setDiagnostics(ParseCheck::diagnostics(ParseCheck::issues(*reply), text), text);
                    });
}

void SyntaxChecker::sessionBecameAvailable()
{
    DocumentStore &documents = m_documents;
    const std::optional<QUuid> selected = documents.selectedID();
    for (const std::shared_ptr<EditorDocument> &document : documents.scripts()) {
        if (m_waiting.contains(document->id())) {
            schedule(document, editDelayMs);
        } else if (selected == document->id() &&
                   (!document->diagnosedText() || *document->diagnosedText() != document->text())) {
            schedule(document, editDelayMs);
        }
    }
    // Emptied after the loop, which reads the set; schedule() starts timers and runs no check
    // itself. The id of a script that is no longer listed is dropped here too.
    m_waiting.clear();
}

void SyntaxChecker::settingChanged()
{
    DocumentStore &documents = m_documents;
    if (isEnabled()) {
        const std::optional<OpenItem> selected = documents.selected();
        if (selected && selected->isScript())
            schedule(selected->script(), 0);
        return;
    }
    // Timers and waiting ids go before the marks, so no check that has yet to start can bring them
    // back. A request already sent is caught by the isEnabled() test in its callback.
    qDeleteAll(m_tasks);
    m_tasks.clear();
    m_waiting.clear();
    for (const std::shared_ptr<EditorDocument> &document : documents.scripts())
        document->clearDiagnostics();
}

} // namespace vesk
