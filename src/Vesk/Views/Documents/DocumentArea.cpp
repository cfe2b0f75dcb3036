/*
 * Keeps one column of notices, tab bar, script bars and the selected tab's view in step with the
 * document store. Signals from the store and the selected script lead to a refresh method, which
 * compares the wanted state with the bars present and inserts or drops a bar together with its
 * divider. Places are looked up in the column at each insertion, because bars above come and go on
 * their own. selectionChanged rebuilds all below the tab bar, and runs the script bars' refreshes
 * from top to bottom.
 */
#include "Views/Documents/DocumentArea.h"

#include "App/Workspace.h"
#include "ListText.h"
#include "PathText.h"
#include "Panes/EditorDocument.h"
#include "Support/SystemColors.h"
#include "Panes/DocumentStore.h"
#include "Views/Divider.h"
#include "Views/Documents/DiskChangeBar.h"
#include "Views/Documents/DocumentTabBar.h"
#include "Views/Documents/GoToLineSheet.h"
#include "Views/Documents/JumpBar.h"
#include "Views/Documents/NoticeBar.h"
#include "Views/Documents/ScriptEditor.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

DocumentArea::DocumentArea(Workspace &workspace, QWidget *parent) : QWidget(parent), m_workspace(workspace)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_tabBar = new DocumentTabBar(workspace, this);
    m_column->addWidget(m_tabBar);
    m_column->addWidget(new Divider(1, this));

    DocumentStore &documents = workspace.documents();
    connect(&documents, &DocumentStore::selectedIDChanged, this, &DocumentArea::selectionChanged);
    // Both signals may arrive for one change; the second call finds the same tab shown and returns
    // early.
    connect(&documents, &DocumentStore::itemsChanged, this, &DocumentArea::selectionChanged);
    connect(&documents, &DocumentStore::showsGoToLineChanged, this, &DocumentArea::refreshGoToLine);
    connect(&documents, &DocumentStore::keptElsewhereChanged, this, &DocumentArea::refreshKeptBar);
    connect(&documents, &DocumentStore::setAsideChanged, this, &DocumentArea::refreshKeptBar);
    connect(&documents, &DocumentStore::heldElsewhereChanged, this, &DocumentArea::refreshHeldBar);
    // Room under the bars while no tab is open: a notice may show before
    // the first tab.
    m_content = new QWidget(this);
    // The stretch of 1 gives the content all the height the bars leave over; the bars are added
    // without one.
    m_column->addWidget(m_content, 1);
    // The signals only tell of later changes, so what the store already holds is picked up here.
    // The held bar comes last and goes in at index 0, above the kept bar.
    selectionChanged();
    refreshKeptBar();
    refreshHeldBar();
}

QString DocumentArea::restoredMessage(const QDateTime &when, const QDateTime &now)
{
    // Both times are turned to local time before their days are compared: a copy stamped 23:30 UTC
    // yesterday counts as today's where the clock is an hour ahead. From another day the text
    // reads like "3 May 2024, 14:02", with the month named in the user's locale.
    const QDateTime local = when.toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    const QString at = local.date() == now.toLocalTime().date()
                           ? time
                           : QLocale().toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + time;
    return QStringLiteral("Restored unsaved changes from ") + at + QLatin1Char('.');
}

QString DocumentArea::keptWorkMessage(const QList<QUrl> &projects)
{
    // An empty URL stands for the window without a project. The list must not be empty, or the
    // sentence would have no subject; refreshKeptBar checks that first.
    QStringList names;
    for (const QUrl &project : projects)
        names.append(project.isEmpty() ? QStringLiteral("a window without a project")
                                       : DocumentStore::quoted(PathText::lastComponent(project.toLocalFile())));
    // The first letter is raised because the sentence may open with "a window without a project";
    // a leading quotation mark has no upper case and stays as it is.
    const QString joined = ListText::joined(names);
    // The names first: a narrow editor cuts the end of the text.
    return joined.left(1).toUpper() + joined.mid(1)
           + (names.size() == 1 ? QStringLiteral(" has") : QStringLiteral(" have"))
           + QStringLiteral(" unsaved changes from the last session.");
}

QString DocumentArea::setAsideMessage(const QUrl &project, const QStringList &titles)
{
    // The verb follows the number of scripts, not the project: one title gives "has", two give
    // "have". The folder is named twice, first as the scripts' home and then as what has to open
    // again.
    QStringList names;
    for (const QString &title : titles)
        names.append(DocumentStore::quotedShown(title));
    const QString folder = DocumentStore::quoted(PathText::lastComponent(project.toLocalFile()));
    return ListText::joined(names) + QStringLiteral(" of ") + folder
           + (names.size() == 1 ? QStringLiteral(" has") : QStringLiteral(" have"))
           + QStringLiteral(" unsaved changes, kept for when ") + folder + QStringLiteral(" opens again.");
}

QString DocumentArea::heldElsewhereMessage(const QString &project, qint64 pid)
{
    // A process id of 0 or less leaves the bracketed part out, so the sentence still reads whole
    // when no id is known.
    return DocumentStore::quoted(project) + QStringLiteral(" is open in another Vesk as well")
           + (pid > 0 ? QStringLiteral(" (process ") + QString::number(pid) + QStringLiteral(")") : QString())
           + QStringLiteral(". Its restored tabs stay there; unsaved changes here are backed up apart from them.");
}

QString DocumentArea::takeOverMessage(const QString &project)
{
    return DocumentStore::quoted(project) + QStringLiteral(" is no longer open in the other Vesk. Take it over to "
                                                           "bring its tabs here and back up all of its work together.");
}

QString DocumentArea::lockRefusedMessage(const QString &project, const QString &cause, const QString &file)
{
    // The lock's file last: a narrow editor cuts the end of the text, and
    // the tooltip holds it whole.
    return DocumentStore::quoted(project) + QStringLiteral(" couldn\u2019t be locked (") + cause
           + QStringLiteral("), so another Vesk may have it open. Its tabs aren\u2019t restored here, and changes "
                            "here are backed up apart.")
           + (file.isEmpty() ? QString() : QStringLiteral(" Lock file: ") + QDir::toNativeSeparators(file));
}

QString DocumentArea::lockableMessage(const QString &project)
{
    return DocumentStore::quoted(project) + QStringLiteral(" can be locked for this window now. Take it over to bring "
                                                           "its tabs here and back up all of its work together.");
}

JumpBar *DocumentArea::jumpBar() const
{
    return m_jumpBar;
}

DiskChangeBar *DocumentArea::diskChangeBar() const
{
    return m_diskBar;
}

NoticeBar *DocumentArea::restoredBar() const
{
    return m_restoredBar;
}

NoticeBar *DocumentArea::keptWorkBar() const
{
    return m_keptBar;
}

NoticeBar *DocumentArea::heldElsewhereBar() const
{
    return m_heldBar;
}

ScriptEditor *DocumentArea::scriptEditor() const
{
    return m_scriptEditor;
}

GoToLineSheet *DocumentArea::goToLineSheet() const
{
    return m_sheet;
}

std::shared_ptr<EditorDocument> DocumentArea::selectedScript() const
{
    // Null when no tab is selected as well as for a data tab, so callers test one pointer for
    // both.
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    return selected ? selected->script() : nullptr;
}

void DocumentArea::drop(QWidget *widget)
{
    // Null is allowed, so callers can drop bars that may not be there. The widget leaves the
    // column at once, and later index lookups no longer count it, but it lives until the event
    // loop runs again. A QPointer to it stays set that long, so the caller must clear its own.
    if (!widget)
        return;
    // Never deleted at once: a bar's own button may have led here.
    widget->hide();
    m_column->removeWidget(widget);
    widget->deleteLater();
}

void DocumentArea::selectionChanged()
{
    const std::optional<OpenItem> selected = m_workspace.documents().selected();
    const std::optional<QUuid> id = selected ? std::optional<QUuid>(selected->id()) : std::nullopt;
    // The same tab needs no rebuild, which keeps its editor and the state in it when only the list
    // of tabs changed. With nothing selected at the start both ids are empty, so the constructor's
    // placeholder stays.
    if (id == m_shownID && (m_content || !selected))
        return;
    m_shownID = id;
    // The script left behind may stay open in its tab. Without this, each return to it would add
    // one more connection.
    disconnect(m_diskState);
    disconnect(m_restored);
    drop(m_jumpBar);
    drop(m_jumpDivider);
    drop(m_diskBar);
    drop(m_diskDivider);
    drop(m_restoredBar);
    drop(m_restoredDivider);
    drop(m_content);
    // Cleared by hand because the dropped widgets still exist here: refreshDiskBar below would
    // take the old bar for the new script's and insert none.
    m_jumpBar = nullptr;
    m_jumpDivider = nullptr;
    m_diskBar = nullptr;
    m_diskDivider = nullptr;
    m_restoredBar = nullptr;
    m_restoredDivider = nullptr;
    m_content = nullptr;
    m_scriptEditor = nullptr;

    QWidget *content = nullptr;
    if (selected && selected->isScript()) {
        const std::shared_ptr<EditorDocument> script = selected->script();
        m_jumpBar = new JumpBar(m_workspace, script, this);
        m_jumpDivider = new Divider(0.6, this);
        // Two past the tab bar, to skip its divider as well. With the held bar and its divider at
        // 0 and 1 the tab bar is at 2, so the jump bar goes in at 4.
        const int top = m_column->indexOf(m_tabBar) + 2;
        m_column->insertWidget(top, m_jumpBar);
        m_column->insertWidget(top + 1, m_jumpDivider);
        m_diskState = connect(script.get(), &EditorDocument::diskStateChanged, this, &DocumentArea::refreshDiskBar);
        m_restored =
            connect(script.get(), &EditorDocument::restoredFromChanged, this, &DocumentArea::refreshRestoredBar);
        m_scriptEditor = new ScriptEditor(m_workspace, script, this);
        content = m_scriptEditor;
    } else if (selected && m_workspace.hooks().makeDataScreen) {
        content = m_workspace.hooks().makeDataScreen(m_workspace, selected->data(), this);
    }
    if (!content)
        content = new QWidget(this);
    m_content = content;
    m_column->addWidget(content, 1);
    // A child made while its parent is visible starts hidden; it is shown now, before the focus
    // call queued below.
    content->show();
    // The disk bar goes before the restored bar, whose place is counted from the disk bar's
    // divider. A go-to-line request still standing is looked at again too, and ends if the new tab
    // is no script.
    refreshDiskBar();
    refreshRestoredBar();
    refreshGoToLine();
    // A script just shown (new, opened, chosen or next after a close) takes
    // the keys; the focus would otherwise stay on a deleted editor's
    // successor in the tab chain, or on nothing. A turn later: the editor
    // makes its text view as it shows.
    if (m_scriptEditor && isVisible()) {
        // The editor may be dropped before the timer fires, for instance when its tab closes in
        // the same turn, so the call holds only a guarded pointer.
        QPointer<ScriptEditor> editor = m_scriptEditor;
        QTimer::singleShot(0, editor, [editor] {
            if (editor)
                editor->setFocus(Qt::OtherFocusReason);
        });
    }
}

void DocumentArea::refreshDiskBar()
{
    const std::shared_ptr<EditorDocument> script = selectedScript();
    const bool changed = script && script->diskState() == DiskState::changed;
    // The bar is there exactly while the file counts as changed, so equal values mean nothing to
    // do. A bar that stays keeps its own message up to date.
    if (changed == bool(m_diskBar))
        return;
    if (!changed) {
        drop(m_diskBar);
        drop(m_diskDivider);
        m_diskBar = nullptr;
        m_diskDivider = nullptr;
        return;
    }
    m_diskBar = new DiskChangeBar(m_workspace.documents(), script, this);
    m_diskDivider = new Divider(0.6, this);
    // Straight after the jump bar's divider, so a restored bar already shown moves down by two and
    // stays below.
    const int at = m_column->indexOf(m_jumpDivider) + 1;
    m_column->insertWidget(at, m_diskBar);
    m_column->insertWidget(at + 1, m_diskDivider);
}

int DocumentArea::barsEnd() const
{
    // The last divider of the script bars marks the end. With the tab bar at 0 and no disk bar,
    // the jump divider is at 3 and the result is 4; a disk bar and divider at 4 and 5 make it 6.
    return m_column->indexOf(m_diskDivider ? m_diskDivider.data() : m_jumpDivider.data()) + 1;
}

void DocumentArea::refreshRestoredBar()
{
    const std::shared_ptr<EditorDocument> script = selectedScript();
    const std::optional<QDateTime> when = script ? script->restoredFrom() : std::nullopt;
    // If time and bar are both there, only the text is renewed, as the time may be another one; if
    // both are missing, nothing happens.
    if (bool(when) == bool(m_restoredBar)) {
        if (when)
            m_restoredBar->setMessage(restoredMessage(*when, QDateTime::currentDateTime()));
        return;
    }
    if (!when) {
        drop(m_restoredBar);
        drop(m_restoredDivider);
        m_restoredBar = nullptr;
        m_restoredDivider = nullptr;
        return;
    }
    m_restoredBar = new NoticeBar(QStringLiteral("clock.arrow.circlepath"), &SystemColors::blue,
                                  restoredMessage(*when, QDateTime::currentDateTime()), {QStringLiteral("Dismiss")}, this);
    m_restoredBar->button(0)->setToolTip(QStringLiteral("Keep the restored text and hide this note"));
    m_restoredDivider = new Divider(0.6, this);
    // Held weakly, so the bar's connection doesn't keep a closed script alive. Dismiss only clears
    // the document's time; dropping the bar is left to this method, which restoredFromChanged
    // calls.
    const std::weak_ptr<EditorDocument> weak = script;
    connect(m_restoredBar, &NoticeBar::clicked, this, [weak] {
        if (const std::shared_ptr<EditorDocument> document = weak.lock())
            document->setRestoredFrom(std::nullopt);
    });
    const int at = barsEnd();
    m_column->insertWidget(at, m_restoredBar);
    m_column->insertWidget(at + 1, m_restoredDivider);
}

void DocumentArea::refreshKeptBar()
{
    DocumentStore &documents = m_workspace.documents();
    const std::optional<DocumentStore::SetAside> &setAside = documents.setAside();
    const QList<QUrl> &projects = documents.keptElsewhere();
    // Without a hook to open windows the Open button could do nothing, so no notice is shown.
    const bool shows = (setAside || !projects.isEmpty()) && m_workspace.hooks().openWindow;
    // Read before the drop, since a widget out of the column has no index. An existing bar is
    // replaced in its place; a first one goes under the held bar's divider, at 2, or at the top if
    // there is none.
    const int at = m_keptBar ? m_column->indexOf(m_keptBar) : (m_heldDivider ? m_column->indexOf(m_heldDivider) + 1 : 0);
    drop(m_keptBar);
    drop(m_keptDivider);
    m_keptBar = nullptr;
    m_keptDivider = nullptr;
    if (!shows)
        return;
    // The scripts this window put away come first: the user just did it.
    const bool single = setAside || projects.size() == 1;
    // Made afresh at each change, because the text, the number of projects and the button labels
    // may all differ. Put-away scripts hide the kept projects only for a while: once they are
    // cleared, setAsideChanged leads here again and the projects get their turn.
    m_keptBar = new NoticeBar(QStringLiteral("clock.arrow.circlepath"), &SystemColors::blue,
                              setAside ? setAsideMessage(setAside->project, setAside->titles) : keptWorkMessage(projects),
                              {single ? QStringLiteral("Open") : QStringLiteral("Open All"), QStringLiteral("Dismiss")},
                              this);
    m_keptBar->button(0)->setToolTip(single ? QStringLiteral("Open it in a new window")
                                            : QStringLiteral("Open each in a new window"));
    m_keptDivider = new Divider(0.6, this);
    connect(m_keptBar, &NoticeBar::clicked, this, [this](int index) {
        // The store is asked at the click, in the same order of preference as the bar's text. The
        // projects are copied before the store is cleared, since clearing empties the list they
        // come from. Either button clears the notice; only index 0 goes on to open windows.
        DocumentStore &store = m_workspace.documents();
        QList<QUrl> open;
        if (const std::optional<DocumentStore::SetAside> aside = store.setAside()) {
            open = {aside->project};
            store.setSetAside(std::nullopt);
        } else {
            open = store.keptElsewhere();
            store.setKeptElsewhere({});
        }
        if (index != 0)
            return;
        for (const QUrl &project : open)
            m_workspace.hooks().openWindow(project);
    });
    m_column->insertWidget(at, m_keptBar);
    m_column->insertWidget(at + 1, m_keptDivider);
}

void DocumentArea::refreshHeldBar()
{
    DocumentStore &documents = m_workspace.documents();
    const std::optional<SessionLock::Holder> &holder = documents.heldElsewhere();
    const std::optional<DocumentStore::LockRefusal> &refused = documents.lockRefused();
    const std::optional<QUrl> &project = m_workspace.projectURL();
    const bool offers = documents.mayTakeOver();
    const QString name =
        project ? PathText::lastComponent(project->toLocalFile()) : QStringLiteral("The window without a project");
    // Built even when it won't be shown, as the text also serves as the key of a dismissal:
    // another project, cause or lock file gives another text, and the note returns.
    const QString refusal = refused ? lockRefusedMessage(name, refused->cause, refused->file) : QString();
    // An offer to take over shows whatever was dismissed before. A note dismissed for process 4242
    // stays away while 4242 holds the project and returns when process 4300 does.
    const bool shows = offers || (holder && holder->pid != m_heldDismissed.value_or(-1))
                       || (refused && refusal != m_refusalDismissed);
    drop(m_heldBar);
    drop(m_heldDivider);
    m_heldBar = nullptr;
    m_heldDivider = nullptr;
    if (!shows)
        return;
    m_heldDivider = new Divider(0.6, this);
    if (offers) {
        // The other process quit, or the lock can be had now: the
        // project's files may be this window's.
        m_heldBar = new NoticeBar(QStringLiteral("clock.arrow.circlepath"), &SystemColors::blue,
                                  documents.offerFollowsRefusal() ? lockableMessage(name) : takeOverMessage(name),
                                  {QStringLiteral("Take Over"), QStringLiteral("Dismiss")}, this);
        m_heldBar->button(0)->setToolTip(QStringLiteral("Open its tabs here and back this window\u2019s work up with "
                                                        "the project\u2019s"));
        // Both answers go to the store, and the bar is judged again when heldElsewhereChanged
        // arrives.
        connect(m_heldBar, &NoticeBar::clicked, this, [this](int index) {
            DocumentStore &store = m_workspace.documents();
            if (index == 0)
                store.takeOver();
            else
                store.declineTakeOver();
        });
    } else {
        // A known holder comes before a refused lock, both in this text and in what the click
        // below records; the two choices must agree, or the wrong note would count as dismissed.
        m_heldBar = new NoticeBar(QStringLiteral("exclamationmark.triangle"), &SystemColors::orange,
                                  holder ? heldElsewhereMessage(name, holder->pid) : refusal,
                                  {QStringLiteral("Dismiss")}, this);
        m_heldBar->button(0)->setToolTip(QStringLiteral("Hide this note"));
        connect(m_heldBar, &NoticeBar::clicked, this, [this, refusal] {
            if (const std::optional<SessionLock::Holder> &shown = m_workspace.documents().heldElsewhere())
                m_heldDismissed = shown->pid;
            else
                m_refusalDismissed = refusal;
            // The dismissal is kept in this widget, so no store signal follows and the refresh is
            // called directly. It drops the bar whose click is still being handled, which works
            // because drop only deletes later.
            refreshHeldBar();
        });
    }
    // At the very top; everything below moves down by two.
    m_column->insertWidget(0, m_heldBar);
    m_column->insertWidget(1, m_heldDivider);
}

void DocumentArea::refreshGoToLine()
{
    DocumentStore &documents = m_workspace.documents();
    if (!documents.showsGoToLine()) {
        // Closing the sheet ends in its finished signal, which sets the store's flag to false once
        // more.
        if (m_sheet)
            m_sheet->close();
        return;
    }
    // One sheet at a time: a repeated request leaves the open one as it is.
    if (m_sheet)
        return;
    const std::shared_ptr<EditorDocument> script = selectedScript();
    if (!script) {
        // Nothing to go to: the request ends at once.
        documents.setShowsGoToLine(false);
        return;
    }
    m_sheet = new GoToLineSheet(script, window());
    // Deleting the sheet on close also empties m_sheet, so the next request makes a new one for
    // the script selected then.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet is a child of the window, not of this area, so the store is checked again when it
    // finishes. However it is closed, the flag goes back to false; otherwise the store would go on
    // asking for a sheet.
    QPointer<DocumentStore> store(&documents);
    connect(m_sheet, &QDialog::finished, this, [store] {
        if (store)
            store->setShowsGoToLine(false);
    });
    // open() returns at once and blocks only the parent window, so the outcome is handled through
    // finished.
    m_sheet->open();
}

} // namespace vesk
