#pragma once

#include "Panes/FindMatch.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace vesk {

// The matches of one file or open script in a find-in-files search. `id` is
// the file's path for a file read from disk, the script's id for an open
// script; `url` is none for a script never saved, `documentID` none for a
// file read from disk. `folder` is the line shown under the title.
struct FindFileResult {
    QString id;
    std::optional<QUrl> url;
    std::optional<QUuid> documentID;
    QString title;
    QString folder;
    QList<FindMatch> matches;

    friend bool operator==(const FindFileResult &, const FindFileResult &) = default;
};

} // namespace vesk
