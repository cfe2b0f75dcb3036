#pragma once

#include "Editor/CompletionItem.h"

#include <QList>
#include <QString>

namespace vesk {

// What a completion provider answers: the word before the caret the items
// were computed for (the popup filters by it and replaces it on accept), and
// the items in the provider's order.
struct CompletionResult {
    QString token;
    QList<CompletionItem> items;

    friend bool operator==(const CompletionResult &, const CompletionResult &) = default;
};

} // namespace vesk
