/*
 * Opens files chosen by the user and decides where each belongs. open first looks for a tab that
 * already has the file, here or in another window, and then routes by file type to the editor, the
 * viewer, the data import or another application. readFile and openInEditor turn bytes into a
 * script, and build the tab only after both reading and decoding have worked.
 */
#include "Panes/DocumentStore.h"

#include "Documents/FileTypes.h"
#include "PathText.h"
#include "Documents/TextFileCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <sys/stat.h>

namespace vesk {

namespace {

QString quotedName(const QString &path)
{
    return DocumentStore::quoted(PathText::lastComponent(path));
}

} // namespace

// With asText the routing by type is skipped and the editor is tried whatever the suffix says. The
// path is standardized first, so different spellings of it find the same tab.
void DocumentStore::open(const QUrl &url, bool asText)
{
    const QString path = PathText::standardized(url.toLocalFile());
    if (const std::shared_ptr<EditorDocument> open = script(QUrl::fromLocalFile(path))) {
        setSelectedID(open->id());
        return;
    }
    // One file, one editor: two would each save over the other's edits.
    DocumentStore *holder = otherStoreWith(QUrl::fromLocalFile(path));
    // bringForward can refuse; the file is then opened here in spite of the other tab.
    if (holder && holder->m_host.bringForward()) {
        holder->setSelectedID(holder->script(QUrl::fromLocalFile(path))->id());
        return;
    }
    FileOpenRoute route = FileOpenRoute::editor;
    if (!asText) {
        // The suffix is asked first and the file's type only when that doesn't settle it. If the
        // type doesn't either, the route stays at sniff and the content decides.
        route = FileTypes::route(QFileInfo(path).suffix());
        if (route == FileOpenRoute::sniff)
            route = FileTypes::routeByType(path);
    }
    switch (route) {
    case FileOpenRoute::editor: openInEditor(path, true); break;
    case FileOpenRoute::viewer:
        if (m_host.showInViewer)
            m_host.showInViewer(QUrl::fromLocalFile(path));
        // The viewer route records the file here, while openInEditor does so itself once the file
        // has opened.
        addRecentFile(path);
        break;
    case FileOpenRoute::importData:
        if (m_host.importData)
            m_host.importData(QUrl::fromLocalFile(path));
        break;
    case FileOpenRoute::external: openExternally(QUrl::fromLocalFile(path)); break;
    // Passing false means that content which doesn't decode goes to another application instead of
    // giving an error.
    case FileOpenRoute::sniff: openInEditor(path, false); break;
    }
}

DocumentStore *DocumentStore::otherStoreWith(const QUrl &url) const
{
    for (DocumentStore *store : liveStores()) {
        // A store without bringForward is passed over, because open calls it on the store returned
        // here.
        if (store != this && store->m_host.bringForward && store->script(url))
            return store;
    }
    return nullptr;
}

void DocumentStore::openPanel()
{
    m_platform.openPanel(projectFolder(), this, [this](const QStringList &paths) {
        for (const QString &path : paths)
            open(QUrl::fromLocalFile(path), false);
    });
}

// The bytes are filled only when the outcome is read; the other outcomes leave them empty, with an
// error text for a failure.
DocumentStore::FileRead DocumentStore::readFile(const QString &path)
{
    FileRead result;
    struct stat info {};
    // Asking for the size first lets an oversized file be refused without opening it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        result.error = qt_error_string(errno);
        return result;
    }
    if (qint64(info.st_size) > openLimit) {
        result.outcome = FileRead::Outcome::tooLarge;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // A file that grew since, or a device without a size, is read no
    // further than the limit.
    result.bytes = file.read(openLimit + 1);
    // A read can fail partway, so the bytes received up to then are dropped rather than passed off
    // as the whole file.
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        result.bytes.clear();
        return result;
    }
    // The one extra byte requested tells a full file from a longer one: with a limit of 10, 11
    // bytes back mean too large, while 10 still fit.
    result.outcome = result.bytes.size() > openLimit ? FileRead::Outcome::tooLarge : FileRead::Outcome::read;
    if (result.outcome == FileRead::Outcome::tooLarge)
        result.bytes.clear();
    return result;
}

QString DocumentStore::tooLargeText()
{
    // Built from openLimit, so the text follows the limit. The C locale keeps the number's format
    // independent of the user's settings.
    return QStringLiteral("Vesk opens text files up to ")
           + QLocale::c().formattedDataSize(openLimit, 0, QLocale::DataSizeSIFormat) + QLatin1Char('.');
}

void DocumentStore::openInEditor(const QString &path, bool isKnownText)
{
    const FileRead read = readFile(path);
    if (read.outcome == FileRead::Outcome::failed) {
        showProblem(quotedName(path) + QStringLiteral(" can\u2019t be opened."), read.error);
        return;
    }
    if (read.outcome == FileRead::Outcome::tooLarge) {
        showProblem(quotedName(path) + QStringLiteral(" is too large to edit."), tooLargeText());
        return;
    }
    std::optional<DecodedText> decoded;
    // A type known to be binary is decoded only if its bytes begin as UTF-8. Otherwise decoded
    // stays empty and the file is handled like one that failed to decode.
    if (TextFileCodec::isUTF8Prefix(read.bytes) || !FileTypes::isKnownBinaryType(path))
        decoded = TextFileCodec::decode(read.bytes);
    const QUrl url = QUrl::fromLocalFile(path);
    if (!decoded) {
        if (isKnownText)
            showProblem(quotedName(path) + QStringLiteral(" can\u2019t be opened as text."),
                        QStringLiteral("The file contains binary data."));
        else
            openExternally(url);
        return;
    }
    auto document = std::make_shared<EditorDocument>(url, decoded->text, std::nullopt, 0);
    // Encoding, line ending and mixed text are kept because writeScript needs them to write the
    // file back in the form it had.
    document->setEncoding(decoded->encoding);
    document->setLineEnding(decoded->lineEnding);
    document->setMixedText(decoded->mixedText);
    document->setDiskStamp(FileStamp::read(path));

    const std::optional<OpenItem> current = selected();
    const std::shared_ptr<EditorDocument> untitled = current ? current->script() : nullptr;
    // An empty untitled script that is selected gives up its place to the opened file, so no blank
    // tab stays behind. The list is changed directly here, not through appendItem, hence the calls
    // to follow and itemsChanged.
    if (untitled && !untitled->url() && untitled->text().isEmpty()) {
        m_items[m_items.indexOf(*current)] = OpenItem(document);
        follow(*document);
        emit itemsChanged();
    } else {
        appendItem(OpenItem(document));
    }
    setSelectedID(document->id());
    addRecentFile(path);
    scheduleAutosave();
}

void DocumentStore::openExternally(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const std::optional<QString> application = m_platform.defaultApplication(path);
    // If Vesk is itself the default application, handing the file over would only bring it back
    // here, so that case is shown as a problem.
    if (application && *application != m_platform.applicationID) {
        m_platform.openURL(url);
        return;
    }
    showProblem(QStringLiteral("Vesk can\u2019t open ") + quotedName(path) + QLatin1Char('.'),
                QStringLiteral("It isn\u2019t a text file, and no other app is set to open it."));
}

} // namespace vesk
