#pragma once

#include <QString>

#include <optional>

namespace vesk {

// The current text of one open document, saved or not, handed to the find
// walk in place of its file. `id` is the caller's and comes back in the hit;
// `path` is absent for a document never saved.
struct SearchBuffer {
    QString id;
    std::optional<QString> path;
    QString text;

    friend bool operator==(const SearchBuffer &, const SearchBuffer &) = default;
};

} // namespace vesk
