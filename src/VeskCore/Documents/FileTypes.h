#pragma once

#include "Documents/FileOpenRoute.h"

#include <QSet>
#include <QString>

namespace vesk {

// Routing of files by extension through four fixed, disjoint sets of
// lower-case extensions (without the dot), and by the type the system's
// MIME database declares for an extension no set names.
namespace FileTypes {

const QSet<QString> &data();
const QSet<QString> &viewer();
const QSet<QString> &text();
const QSet<QString> &external();

// Any case, without the dot; the empty extension gives sniff.
FileOpenRoute route(const QString &extension);

// For a file whose extension no set names: HTML, images and PDF go to the
// viewer, text and source code to the editor, other declared binary data
// outside; no extension, or one the database does not declare, gives sniff.
FileOpenRoute routeByType(const QString &path);
// The database declares the file's extension as data that is not text.
bool isKnownBinaryType(const QString &path);

} // namespace FileTypes
} // namespace vesk
