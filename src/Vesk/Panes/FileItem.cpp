/*
 * Derives a file entry's name and icon symbol from its path; unlisted extensions fall back to
 * "doc".
 */
#include "Panes/FileItem.h"

#include "PathText.h"

namespace vesk {

QString FileItem::name() const
{
    return PathText::lastComponent(path);
}

QString FileItem::symbol() const
{
    if (isDirectory)
        return QStringLiteral("folder");
    const QString file = name();
    const qsizetype dot = file.lastIndexOf(u'.');
    // "Report.QMD" gives "qmd" and so "doc.richtext". A leading dot counts here too: a file named
    // ".md" also has the extension "md".
    const QString extension = dot < 0 ? QString() : file.mid(dot + 1).toLower();
    static const QList<std::pair<QStringList, QString>> table{
        {{"r"}, "doc.text"},
        {{"rmd", "qmd", "md", "pdf"}, "doc.richtext"},
        {{"csv", "tsv", "xlsx", "xls"}, "tablecells"},
        {{"rds", "rdata", "rda"}, "shippingbox"},
        {{"png", "jpg", "jpeg", "gif", "svg", "webp", "tif", "tiff", "heic"}, "photo"},
        {{"html", "htm"}, "safari"},
    };
    for (const auto &[extensions, symbol] : table) {
        if (extensions.contains(extension))
            return symbol;
    }
    return QStringLiteral("doc");
}

// GoogleTest finds this function by its name and prints items through it in failure messages.
void PrintTo(const FileItem &item, std::ostream *os)
{
    *os << item.path.toStdString() << (item.isDirectory ? "/" : "");
}

} // namespace vesk
