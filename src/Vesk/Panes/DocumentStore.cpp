/*
 * Keeps one window's tabs in m_items and the selected tab as an id, and carries out closing,
 * selecting and jumping to a line on that list. The id is looked up in the list each time, so code
 * here changes m_items first, emits itemsChanged, and moves the selection last. Edits reach the
 * store through the connections made in follow() and end in a scheduled autosave. Questions go to
 * the host's window when it offers a way to show them, and to the platform's application-modal
 * alerts otherwise.
 */
#include "Panes/DocumentStore.h"

#include "GuardedContinuation.h"
#include "PathText.h"
#include "Editor/CodeEditorController.h"
#include "Editor/EditorSession.h"
#include "Panes/EditorDocument.h"
#include "Panes/FolderWatcher.h"
#include "Panes/RecentFiles.h"
#include "Panes/SessionClaims.h"
#include "RSyntax/RLineIndex.h"
#include "Support/AssignProperty.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace vesk {

// completed() fills the platform members left empty, so m_platform's functions are called without
// a check. The host gets no such filling, and its functions are tested before each call.
DocumentStore::DocumentStore(Preferences &preferences, const DocumentPlatform &platform, DocumentHost host,
                             QObject *parent)
    : QObject(parent), m_preferences(preferences), m_platform(platform.completed()), m_host(std::move(host))
{
    // Neither timer starts here. The autosave timer fires once per start, while the holder check
    // keeps repeating until it is stopped.
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(autosaveDelayMs);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &DocumentStore::flushAutosave);
    m_heldCheck.setInterval(heldCheckMs);
    connect(&m_heldCheck, &QTimer::timeout, this, &DocumentStore::checkHolder);
    connect(this, &DocumentStore::itemsChanged, this, &DocumentStore::watchFolders);
    // The list holds raw pointers, so the destructor has to take this one out again.
    liveStores().append(this);
    routeEvents();
}

void DocumentStore::routeEvents()
{
    if (!m_host.route)
        return;
    // R's View() opens or selects a data tab.
    m_host.route(SessionEvent::Kind::View, this, [this](const SessionEvent &event) {
        if (const auto *view = event.get<SessionEvent::View>())
            openData(view->expr, view->title);
    });
    // file.edit() opens the file as text in a tab, whatever its kind; the
    // kernel has made it when it was missing.
    m_host.route(SessionEvent::Kind::OpenFile, this, [this](const SessionEvent &event) {
        if (const auto *file = event.get<SessionEvent::OpenFile>())
            open(file->file, true);
    });
    // Data tabs follow R: what they showed ends with R, and a new R is
    // asked again.
    m_host.route(SessionEvent::Kind::Ready, this, [this](const SessionEvent &) { dataSessionStarted(); });
}

DocumentStore::~DocumentStore()
{
    liveStores().removeAll(this);
    // A window that went without ending its session must not keep its
    // project from the next window.
    if (m_sessionKey)
        releaseKey(*m_sessionKey);
}

void DocumentStore::setSelectedID(const std::optional<QUuid> &id)
{
    assignProperty(this, m_selectedID, id, &DocumentStore::selectedIDChanged);
}

void DocumentStore::setShowsGoToLine(bool shows)
{
    assignProperty(this, m_showsGoToLine, shows, &DocumentStore::showsGoToLineChanged);
}

// An id whose tab has left the list gives none as well; putAway() relies on this to notice that
// the selected tab was among those closed.
std::optional<OpenItem> DocumentStore::selected() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const OpenItem &item : m_items) {
        if (item.id() == *m_selectedID)
            return item;
    }
    return std::nullopt;
}

QList<std::shared_ptr<EditorDocument>> DocumentStore::scripts() const
{
    QList<std::shared_ptr<EditorDocument>> scripts;
    for (const OpenItem &item : m_items) {
        if (item.isScript())
            scripts.append(item.script());
    }
    return scripts;
}

std::shared_ptr<EditorDocument> DocumentStore::script(const QUrl &url) const
{
    const QString path = PathText::standardized(url.toLocalFile());
    for (const OpenItem &item : m_items) {
        // A data tab has no script and an untitled script has no URL; both are passed over before
        // a path is compared.
        const std::shared_ptr<EditorDocument> &document = item.script();
        if (document && document->url() && PathText::standardized(document->path()) == path)
            return document;
    }
    return nullptr;
}

void DocumentStore::appendItem(const OpenItem &item)
{
    m_items.append(item);
    if (const std::shared_ptr<EditorDocument> &document = item.script())
        follow(*document);
    emit itemsChanged();
}

void DocumentStore::follow(EditorDocument &document)
{
    // Once per script, however often it is handed in.
    disconnect(&document, &EditorDocument::edited, this, nullptr);
    disconnect(&document, &EditorDocument::urlChanged, this, nullptr);
    // The raw pointer suffices because the document is the sender, so the connection ends with it.
    // A shared pointer captured here would keep the document alive through its own connection.
    connect(&document, &EditorDocument::edited, this, [this, script = &document] { edited(*script); });
    connect(&document, &EditorDocument::urlChanged, this, &DocumentStore::watchFolders);
}

void DocumentStore::edited(EditorDocument &document)
{
    scheduleAutosave();
    if (m_host.textEdited)
        m_host.textEdited(document);
}

std::shared_ptr<EditorDocument> DocumentStore::newScript(const QString &text, CodeLanguage,
                                                         const std::optional<QString> &suggestedName)
{
    ++m_untitledCounter;
    auto document = std::make_shared<EditorDocument>(std::nullopt, text, std::nullopt, m_untitledCounter);
    document->setSuggestedName(suggestedName);
    appendItem(OpenItem(document));
    setSelectedID(document->id());
    scheduleAutosave();
    return document;
}

void DocumentStore::addRestored(std::shared_ptr<EditorDocument> document)
{
    // With the counter at 2, a restored index of 5 raises it to 5 and newScript() hands out 6; a
    // restored index of 1 leaves it at 2. The index is read before the next line moves the pointer
    // away.
    m_untitledCounter = std::max(m_untitledCounter, document->untitledIndex());
    appendItem(OpenItem(std::move(document)));
}

void DocumentStore::select(int offset)
{
    const std::optional<OpenItem> current = selected();
    if (!current)
        return;
    const qsizetype count = m_items.size();
    const qsizetype position = m_items.indexOf(*current);
    // The second remainder is for negative offsets, since % keeps the sign in C++. Of 4 tabs,
    // going -1 from position 0 gives -1, then 3, the last tab; going +1 from position 3 gives 0.
    // The count is not zero, because a selected tab was found.
    const qsizetype next = ((position + offset) % count + count) % count;
    setSelectedID(m_items[next].id());
}

void DocumentStore::close(const OpenItem &item)
{
    const std::shared_ptr<EditorDocument> &document = item.script();
    if (!document || !document->needsSave()) {
        remove(item);
        return;
    }
    // While the window shows a sheet, no second question is put up: the beep is the only answer
    // and the tab stays.
    if (m_host.hasSheet && m_host.hasSheet()) {
        beep();
        return;
    }
    setSelectedID(item.id());
    // The question comes from the event loop, after close() has returned. The lambdas hold copies,
    // because `item` may refer to an element of m_items that has moved or gone by then.
    QTimer::singleShot(0, this, guarded(this, [this, item, document] {
        reviewUnsaved({document}, guarded(this, [this, item](bool proceed) {
            if (proceed)
                remove(item);
        }));
    }));
}

void DocumentStore::remove(OpenItem item)
{
    const qsizetype position = m_items.indexOf(item);
    // The answer to close()'s question comes later, when the tab may already be gone; then there
    // is nothing left to do.
    if (position < 0)
        return;
    m_items.removeAt(position);
    emit itemsChanged();
    if (const std::shared_ptr<DataDocument> &data = item.data())
        releaseDataView(*data);
    if (const std::shared_ptr<EditorDocument> &document = item.script()) {
        document->dropAutosave();
        // The store no longer follows its edits.
        disconnect(document.get(), &EditorDocument::edited, this, nullptr);
        if (m_host.documentClosed)
            m_host.documentClosed(*document);
    }
    if (m_selectedID == item.id()) {
        // The tab that moved into the closed one's place is selected, or the new last one. Closing
        // B in A, B, C selects C at position 1; closing C at position 2 selects B, as min(2, 1) is
        // 1.
        if (m_items.isEmpty())
            setSelectedID(std::nullopt);
        else
            setSelectedID(m_items[std::min(position, m_items.size() - 1)].id());
    }
    // The flush also writes the session file, which would otherwise go on listing the closed tab.
    scheduleAutosave();
}

void DocumentStore::putAway(bool scripts)
{
    QList<OpenItem> closing;
    for (const OpenItem &item : m_items) {
        if (!item.isScript() || scripts)
            closing.append(item);
    }
    if (closing.isEmpty())
        return;
    // The host hears of each script while its tab is still in the list, unlike in remove().
    // dropAutosave() is not called either, so the copies stay on disk for a later restore.
    for (const OpenItem &item : closing) {
        if (const std::shared_ptr<DataDocument> &data = item.data())
            releaseDataView(*data);
        else if (m_host.documentClosed)
            m_host.documentClosed(*item.script());
    }
    m_items.removeIf([&](const OpenItem &item) { return closing.contains(item); });
    emit itemsChanged();
    // selected() finds nothing when the selected tab was put away; the last remaining tab then
    // takes over.
    if (m_selectedID && !selected())
        setSelectedID(m_items.isEmpty() ? std::nullopt : std::optional<QUuid>(m_items.last().id()));
}

void DocumentStore::reveal(const QString &file, qint64 line, bool focus)
{
    const QString path = QUrl::fromLocalFile(file).toLocalFile();
    // Open scripts come first, since an untitled one is known only by its title and would fail the
    // test for an existing file below.
    for (const std::shared_ptr<EditorDocument> &document : scripts()) {
        if ((document->url() && document->path() == path) || document->title() == file) {
            setSelectedID(document->id());
            revealLine(*document, line, focus);
            return;
        }
    }
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    const QString standardized = PathText::standardized(path);
    // The first pass compared the path as given; this lookup also finds a script whose path is
    // merely spelled differently, so the file does not get a second tab.
    if (const std::shared_ptr<EditorDocument> open = script(QUrl::fromLocalFile(standardized)))
        setSelectedID(open->id());
    else
        openInEditor(standardized, true);
    // openInEditor() reports no result, so the selected tab is checked: the caret moves only if
    // that tab really shows this file.
    const std::optional<OpenItem> current = selected();
    if (current && current->isScript() && current->script()->path() == standardized)
        revealLine(*current->script(), line, focus);
}

QString DocumentStore::quoted(const QString &name)
{
    return quotedShown(PathText::displayName(name));
}

QString DocumentStore::quotedShown(const QString &shown)
{
    return QStringLiteral("\u201C") + shown + QStringLiteral("\u201D");
}

std::optional<QString> DocumentStore::projectFolder() const
{
    return m_host.projectFolder ? m_host.projectFolder() : std::nullopt;
}

void DocumentStore::showProblem(const QString &message, const QString &informativeText)
{
    if (m_host.showProblem) {
        m_host.showProblem(message, informativeText);
        return;
    }
    m_platform.alert(WorkspaceAlert{message, informativeText, {QStringLiteral("OK")}}, this, [](int) {});
}

void DocumentStore::ask(const WorkspaceAlert &alert, std::function<void(int)> answer)
{
    if (m_host.present) {
        m_host.present(alert, std::move(answer));
        return;
    }
    // With the store as context, the platform gives no answer once the store is gone. Its answer
    // may also be -1, for an alert dismissed without a button.
    m_platform.alert(alert, this, std::move(answer));
}

void DocumentStore::beep()
{
    m_platform.beep();
}

void DocumentStore::addRecentFile(const QString &path)
{
    RecentFiles::add(m_preferences, m_platform, QUrl::fromLocalFile(path));
}

void DocumentStore::revealLine(EditorDocument &document, qint64 line, bool focus)
{
    // The caret goes to the line's start; a script whose editor is not on
    // screen yet (a tab just selected or opened) takes it when it comes.
    const RLineIndex lines(document.text());
    const qint64 start = lines.startOfLine(std::clamp<qint64>(line - 1, 0, lines.lineCount() - 1));
    document.controller().reveal(TextRange{start, 0}, focus);
    if (EditorSession *session = document.controller().session())
        session->reveal(line - 1, true);
}

} // namespace vesk
