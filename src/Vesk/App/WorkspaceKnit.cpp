#include "App/Workspace.h"

#include "Panes/DocumentStore.h"

#include <QTimer>

#include <algorithm>

namespace vesk {

namespace {

QList<qint64> lineList(QList<int> lines)
{
    std::sort(lines.begin(), lines.end());
    return QList<qint64>(lines.begin(), lines.end());
}

} // namespace

void Workspace::toggleBreakpoint(int line, const std::shared_ptr<EditorDocument> &document)
{
    if (!document)
        return;
    QSet<int> lines = document->breakpoints();
    QList<int> cleared;
    if (lines.remove(line)) {
        cleared.append(line);
    } else {
        lines.insert(line);
        if (!document->url() && lines.size() == 1)
            m_console.note(QStringLiteral("Breakpoints work in saved scripts. Save ") + DocumentStore::quoted(document->title())
                           + QStringLiteral(", then Source it to stop at this line."));
    }
    document->setBreakpoints(lines);
    // In any other state R cannot take a request now; the next Source
    // sends the whole set.
    if (m_session.status().kind() != RSession::Status::Kind::Idle || !document->url())
        return;
    QPointer<Workspace> self(this);
    QTimer::singleShot(0, this, [self, document, cleared] {
        if (self)
            self->applyBreakpoints(document, cleared);
    });
}

void Workspace::applyBreakpoints(const std::shared_ptr<EditorDocument> &document, const QList<int> &cleared,
                                 std::function<void()> done)
{
    if (!document || !document->url()) {
        if (done)
            done();
        return;
    }
    // The answer tells nothing the editor needs, and a failure leaves the
    // lines on the document for the next Source.
    m_session.request(QStringLiteral("setBreakpoints"),
                      {RArgument(document->path()), RArgument(lineList(document->breakpoints().values()))},
                      {{QStringLiteral("clear"), RArgument(lineList(cleared))}}, this,
                      [done = std::move(done)](const Result<JSONValue> &) {
                          if (done)
                              done();
                      });
}

} // namespace vesk
