/*
 * Edits the desktop's recently used list by reading the whole XML file into a tree of nodes,
 * changing the tree and writing it all back. Adding finds or creates the bookmark of a file and,
 * below it, the entry of one application; removing takes that application's entries out and drops
 * bookmarks left without one. Both give up before writing when an existing list cannot be loaded.
 * Names are matched with their literal prefixes, and references into the tree hold only until the
 * list of nodes they point into changes.
 */
#include "Documents/RecentlyUsedFile.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>
#include <utility>

namespace vesk::RecentlyUsedFile {

namespace {

const QString bookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
// Adding and removing both look for the metadata element with this owner, so application entries
// are found again only while the two use the same value.
const QString metadataOwner = QStringLiteral("http://freedesktop.org");

// The file read as it stands: names with their prefixes, attributes
// (namespace declarations among them) in order, so other entries are
// written back unchanged. Layout white space is dropped and redone.
struct Node {
    // The kind decides which fields count: an element uses name, attributes and children, while
    // text and comment nodes use only the text field.
    enum class Kind : quint8 { element, text, comment };
    Kind kind = Kind::element;
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text;
    QList<Node> children;

    static Node element(QString name, QList<std::pair<QString, QString>> attributes = {})
    {
        Node node;
        node.name = std::move(name);
        node.attributes = std::move(attributes);
        return node;
    }

    std::optional<QString> attribute(const QString &key) const
    {
        for (const auto &[name, value] : attributes) {
            if (name == key)
                return value;
        }
        return std::nullopt;
    }
    void setAttribute(const QString &key, const QString &value)
    {
        for (auto &[name, old] : attributes) {
            if (name == key) {
                old = value;
                return;
            }
        }
        attributes.append({key, value});
    }
    // Returns the first matching element among the direct children, or null. When a pair is given,
    // the attribute must be present with exactly that value; a child lacking it never matches.
    Node *child(const QString &childName, const std::optional<std::pair<QString, QString>> &with = std::nullopt)
    {
        for (Node &node : children) {
            if (node.kind == Kind::element && node.name == childName
                && (!with || node.attribute(with->first) == with->second))
                return &node;
        }
        return nullptr;
    }
    // Only the first attribute identifies an existing child, while a new one receives them all.
    // The returned reference points into the children list, so adding another child to the same
    // parent can invalidate it.
    Node &ensureChild(const QString &childName, const QList<std::pair<QString, QString>> &attributes = {})
    {
        std::optional<std::pair<QString, QString>> with;
        if (!attributes.isEmpty())
            with = attributes.first();
        if (Node *found = child(childName, with))
            return *found;
        children.append(element(childName, attributes));
        return children.last();
    }
};

// Builds the tree with a stack of open elements: a start tag pushes a node, and its end tag moves
// the finished node into the one below it, or makes it the root when none is left.
std::optional<Node> parse(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    // Without namespace processing the reader reports xmlns declarations as ordinary attributes,
    // so they are kept in the tree and written back with the rest.
    reader.setNamespaceProcessing(false);
    QList<Node> stack;
    std::optional<Node> root;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            Node node = Node::element(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                node.attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
            stack.append(std::move(node));
            break;
        }
        case QXmlStreamReader::EndElement: {
            Node node = stack.takeLast();
            if (stack.isEmpty())
                root = std::move(node);
            else
                stack.last().children.append(std::move(node));
            break;
        }
        case QXmlStreamReader::Characters:
            // Text that is only white space is skipped, since the writer indents anew and kept
            // layout would add up with each rewrite.
            if (!stack.isEmpty() && !reader.isWhitespace()) {
                Node text;
                text.kind = Node::Kind::text;
                text.text = reader.text().toString();
                stack.last().children.append(std::move(text));
            }
            break;
        case QXmlStreamReader::Comment:
            if (!stack.isEmpty()) {
                Node comment;
                comment.kind = Node::Kind::comment;
                comment.text = reader.text().toString();
                stack.last().children.append(std::move(comment));
            }
            break;
        default: break;
        }
    }
    // A file cut off midway ends in a reader error, so a partly built tree is never returned and
    // cannot replace the full list.
    if (reader.hasError() || !root || root->name != QLatin1String("xbel"))
        return std::nullopt;
    return root;
}

// Writes a node and everything below it, depth first. Attributes must follow directly after the
// opening tag, before the first child closes it off.
void write(QXmlStreamWriter &writer, const Node &node)
{
    switch (node.kind) {
    case Node::Kind::text: writer.writeCharacters(node.text); return;
    case Node::Kind::comment: writer.writeComment(node.text); return;
    case Node::Kind::element: break;
    }
    if (node.children.isEmpty())
        writer.writeEmptyElement(node.name);
    else
        writer.writeStartElement(node.name);
    for (const auto &[name, value] : node.attributes)
        writer.writeAttribute(name, value);
    // An empty element is closed by the writer itself; a call to writeEndElement here would close
    // its parent instead.
    if (node.children.isEmpty())
        return;
    for (const Node &child : node.children)
        write(writer, child);
    writer.writeEndElement();
}

// The list as it stands; a missing file is an empty list; none when the
// file exists but is not a bookmark list we can rewrite faithfully.
std::optional<Node> load(const QString &listPath)
{
    QFile file(listPath);
    if (!file.exists()) {
        // A new list declares both prefixes on its root, because the entries added below it use
        // them in their names.
        return Node::element(QStringLiteral("xbel"), {{QStringLiteral("version"), QStringLiteral("1.0")},
                                                      {QStringLiteral("xmlns:bookmark"), bookmarkNamespace},
                                                      {QStringLiteral("xmlns:mime"), mimeNamespace}});
    }
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

bool store(const QString &listPath, const Node &root)
{
    // The data folder may not exist yet on a fresh account. mkpath also succeeds when the folder
    // is already there.
    if (!QDir().mkpath(QFileInfo(listPath).absolutePath()))
        return false;
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    write(writer, root);
    writer.writeEndDocument();
    // The desktop's own list: its permissions stay as they are.
    return AtomicFile::write(listPath, data).has_value();
}

QString timestamp(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Walks from a bookmark down to its list of applications without creating anything, unlike
// ensureChild. Null when a level is missing or the metadata has another owner.
Node *applicationsOf(Node &bookmark)
{
    Node *info = bookmark.child(QStringLiteral("info"));
    if (!info)
        return nullptr;
    Node *metadata = info->child(QStringLiteral("metadata"), std::pair{QStringLiteral("owner"), metadataOwner});
    return metadata ? metadata->child(QStringLiteral("bookmark:applications")) : nullptr;
}

} // namespace

QString defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("recently-used.xbel"));
}

bool add(const QString &listPath, const QString &filePath, const QString &mimeType, const Application &application,
         const QDateTime &now)
{
    std::optional<Node> root = load(listPath);
    if (!root)
        return false;
    // An existing list may lack these declarations, and the prefixed names added below would then
    // be undeclared for readers that process namespaces.
    if (!root->attribute(QStringLiteral("xmlns:bookmark")))
        root->setAttribute(QStringLiteral("xmlns:bookmark"), bookmarkNamespace);
    if (!root->attribute(QStringLiteral("xmlns:mime")))
        root->setAttribute(QStringLiteral("xmlns:mime"), mimeNamespace);

    const QString href = QString::fromUtf8(QUrl::fromLocalFile(filePath).toEncoded());
    const QString stamp = timestamp(now);
    Node *bookmark = root->child(QStringLiteral("bookmark"), std::pair{QStringLiteral("href"), href});
    if (!bookmark) {
        root->children.append(Node::element(QStringLiteral("bookmark"), {{QStringLiteral("href"), href},
                                                                        {QStringLiteral("added"), stamp}}));
        // The pointer is taken after the append, which may have moved the nodes.
        bookmark = &root->children.last();
    }
    bookmark->setAttribute(QStringLiteral("modified"), stamp);
    bookmark->setAttribute(QStringLiteral("visited"), stamp);

    Node &metadata = bookmark->ensureChild(QStringLiteral("info"))
                         .ensureChild(QStringLiteral("metadata"), {{QStringLiteral("owner"), metadataOwner}});
    Node &mime = metadata.ensureChild(QStringLiteral("mime:mime-type"));
    // A type already recorded for the file is kept; the one passed in only fills a gap.
    if (!mime.attribute(QStringLiteral("type")))
        mime.setAttribute(QStringLiteral("type"), mimeType);
    // This may append to the same children list that holds the mime node, so the mime reference
    // must not be used from here on.
    Node &applications = metadata.ensureChild(QStringLiteral("bookmark:applications"));
    Node &entry = applications.ensureChild(QStringLiteral("bookmark:application"),
                                           {{QStringLiteral("name"), application.name}});
    entry.setAttribute(QStringLiteral("exec"), application.exec);
    entry.setAttribute(QStringLiteral("modified"), stamp);
    // A missing or unreadable count reads as 0, so the first use is stored as "1"; a stored "3"
    // becomes "4".
    const qint64 count = entry.attribute(QStringLiteral("count")).value_or(QString()).toLongLong();
    entry.setAttribute(QStringLiteral("count"), QString::number(count + 1));
    return store(listPath, *root);
}

bool removeApplication(const QString &listPath, const QString &applicationName)
{
    if (!QFile::exists(listPath))
        return true;
    std::optional<Node> root = load(listPath);
    if (!root)
        return false;
    bool changed = false;
    // Goes from the last child to the first, so that removing one does not shift those still to be
    // visited.
    for (qsizetype i = root->children.size() - 1; i >= 0; --i) {
        Node &bookmark = root->children[i];
        if (bookmark.kind != Node::Kind::element || bookmark.name != QLatin1String("bookmark"))
            continue;
        Node *applications = applicationsOf(bookmark);
        if (!applications)
            continue;
        const qsizetype before = applications->children.size();
        applications->children.removeIf([&](const Node &entry) {
            return entry.kind == Node::Kind::element && entry.name == QLatin1String("bookmark:application")
                   && entry.attribute(QStringLiteral("name")) == applicationName;
        });
        // A bookmark that did not name this application is left alone, even when its list of
        // applications is empty.
        if (applications->children.size() == before)
            continue;
        changed = true;
        // Only elements count as remaining users; a leftover comment or text does not keep the
        // bookmark.
        const bool othersLeft = std::any_of(applications->children.cbegin(), applications->children.cend(),
                                            [](const Node &entry) { return entry.kind == Node::Kind::element; });
        if (!othersLeft)
            root->children.removeAt(i);
    }
    // The file is rewritten only when an entry was taken out; otherwise there is nothing to store
    // and the call succeeds.
    return !changed || store(listPath, *root);
}

} // namespace vesk::RecentlyUsedFile
