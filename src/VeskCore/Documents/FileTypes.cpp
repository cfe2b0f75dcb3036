/*
 * Decides where a file opens, going by its extension. route looks the lower-cased extension up in
 * four fixed sets; routeByType asks the MIME database about the path's extension instead, without
 * reading the file. Both answer sniff when the extension settles nothing. The sets are built on
 * first use and handed out by reference.
 */
#include "Documents/FileTypes.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace vesk {

namespace {

// Entries must be lower-case Latin-1 without a dot: route lowers only the extension it is given,
// so "CSV" in a set would never match.
QSet<QString> makeSet(std::initializer_list<const char *> extensions)
{
    QSet<QString> set;
    set.reserve(qsizetype(extensions.size()));
    for (const char *extension : extensions)
        set.insert(QString::fromLatin1(extension));
    return set;
}

// The declared type of a file's extension; none for no extension, and for
// one the database does not know (it answers the generic octet stream).
std::optional<QMimeType> declaredType(const QString &path)
{
    // Only what follows the last dot counts: "a.tar.gz" gives "gz".
    const QString extension = QFileInfo(path).suffix();
    if (extension.isEmpty())
        return std::nullopt;
    static const QMimeDatabase database;
    // The made-up name keeps the rest of the file's name out of the match: "CMakeLists.txt" is
    // looked up as "file.txt". MatchExtension goes by the name alone, so no such file need exist.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    // Every file type derives from the octet stream; the inode and
    // x-content families describe folders and media, not file data.
    if (!type.isValid() || type.isDefault() || type.name().startsWith(QLatin1String("inode/"))
        || type.name().startsWith(QLatin1String("x-content/")))
        return std::nullopt;
    return type;
}

bool isText(const QMimeType &type)
{
    // inherits also accepts descendants, so source code types derived from plain text count as
    // text.
    return type.inherits(QStringLiteral("text/plain"));
}

bool isImage(const QMimeType &type)
{
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    // Catches a type whose own name is outside image/ but which derives from an image type.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString &name) { return name.startsWith(QLatin1String("image/")); });
}

} // namespace

namespace FileTypes {

const QSet<QString> &data()
{
    // A local static is built once, on the first call, even when several threads make that call
    // together, and the returned reference stays valid afterwards.
    static const QSet<QString> set = makeSet({"csv", "tsv", "xlsx", "xls", "rds", "rdata", "rda"});
    return set;
}

const QSet<QString> &viewer()
{
    static const QSet<QString> set = makeSet({"html", "htm", "xhtml", "pdf", "png", "jpg", "jpeg", "gif", "svg",
                                              "webp", "bmp", "tif", "tiff", "heic", "ico"});
    return set;
}

const QSet<QString> &text()
{
    // An entry such as "gitignore" is what QFileInfo::suffix gives for ".gitignore".
    static const QSet<QString> set = makeSet({
        "r",        "rmd",      "qmd",          "rmarkdown",     "rnw",          "rhtml",   "rd",
        "rprofile", "renviron", "rproj",        "dcf",           "md",           "markdown", "txt",
        "text",     "tex",      "bib",          "csl",           "rst",          "adoc",    "org",
        "log",      "json",     "geojson",      "yaml",          "yml",          "toml",    "xml",
        "ini",      "cfg",      "conf",         "env",           "properties",   "lock",    "sh",
        "bash",     "zsh",      "py",           "sql",           "js",           "mjs",     "ts",
        "css",      "scss",     "less",         "jl",            "lua",          "rb",      "c",
        "cc",       "cpp",      "cxx",          "h",             "hpp",          "f",       "f90",
        "f95",      "java",     "go",           "rs",            "swift",        "stan",    "mk",
        "make",     "cmake",    "dockerfile",   "gitignore",     "gitattributes", "rbuildignore", "gitkeep",
    });
    return set;
}

const QSet<QString> &external()
{
    // Listing a format here makes route answer external at once; left out, it would get sniff.
    static const QSet<QString> set = makeSet({
        "zip",  "gz",       "tgz",     "bz2",    "xz",     "7z",     "tar",     "rar",    "dmg",
        "pkg",  "app",      "exe",     "dll",    "so",     "dylib",  "o",       "a",      "rdb",
        "rdx",  "doc",      "docx",    "ppt",    "pptx",   "odt",    "ods",     "odp",    "pages",
        "numbers", "key",   "xlsm",    "xlsb",   "mp3",    "mp4",    "m4a",     "m4v",    "mov",
        "avi",  "mkv",      "wav",     "aiff",   "flac",   "ogg",    "sav",     "dta",    "sas7bdat",
        "xpt",  "por",      "parquet", "feather", "arrow", "fst",    "qs",      "sqlite", "sqlite3",
        "db",   "duckdb",   "h5",      "hdf5",   "nc",     "mat",    "npy",     "npz",    "pickle",
        "pkl",  "ttf",      "otf",     "woff",   "woff2",  "psd",    "ai",      "eps",    "sketch",
    });
    return set;
}

FileOpenRoute route(const QString &extension)
{
    const QString lower = extension.toLower();
    // The sets share no extension, so the order of these tests doesn't matter now; an extension
    // added to two sets would go by the first one tested.
    if (data().contains(lower))
        return FileOpenRoute::importData;
    if (viewer().contains(lower))
        return FileOpenRoute::viewer;
    if (text().contains(lower))
        return FileOpenRoute::editor;
    if (external().contains(lower))
        return FileOpenRoute::external;
    return FileOpenRoute::sniff;
}

FileOpenRoute routeByType(const QString &path)
{
    const std::optional<QMimeType> type = declaredType(path);
    if (!type)
        return FileOpenRoute::sniff;
    // Tested before text, since HTML and SVG derive from text types too and would otherwise go to
    // the editor.
    if (type->inherits(QStringLiteral("text/html")) || isImage(*type)
        || type->inherits(QStringLiteral("application/pdf")))
        return FileOpenRoute::viewer;
    if (isText(*type))
        return FileOpenRoute::editor;
    return isKnownBinaryType(path) ? FileOpenRoute::external : FileOpenRoute::sniff;
}

bool isKnownBinaryType(const QString &path)
{
    // False for text and for an undeclared type alike, so false alone doesn't mean that the file
    // is text.
    const std::optional<QMimeType> type = declaredType(path);
    return type && !isText(*type);
}

} // namespace FileTypes

} // namespace vesk
