#pragma once

#include "RSyntax/TextRange.h"

#include <QList>
#include <QMap>
#include <QString>

#include <ostream>

namespace vesk {

// The syntax diagnostics handed to an editor. `revision` grows each time the
// owning document replaces them, so a re-check with the same findings still
// counts as new.
struct EditorDiagnostics {
    // 1-based line to the message shown for it in the gutter.
    QMap<int, QString> lines;
    // UTF-16 ranges of the editor text to underline.
    QList<TextRange> underlines;
    int revision = 0;

    friend bool operator==(const EditorDiagnostics &, const EditorDiagnostics &) = default;
};

inline void PrintTo(const EditorDiagnostics &diagnostics, std::ostream *os)
{
    *os << "EditorDiagnostics{revision " << diagnostics.revision << ", lines {";
    for (auto it = diagnostics.lines.cbegin(); it != diagnostics.lines.cend(); ++it)
        *os << (it == diagnostics.lines.cbegin() ? "" : ", ") << it.key() << ": " << it.value().toStdString();
    *os << "}, underlines [";
    for (qsizetype i = 0; i < diagnostics.underlines.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(diagnostics.underlines[i], os);
    }
    *os << "]}";
}

} // namespace vesk
