#pragma once

#include "Editor/HoverAction.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vesk {

// What a hover provider answers. With a `card`, the hover panel shows the
// widget it makes instead of laying out the other fields.
struct HoverContent {
    // Makes the card's widget, owned by the caller; the argument dismisses
    // the panel.
    using CardFactory = std::function<QWidget *(std::function<void()> dismiss)>;

    QString title;
    std::optional<QString> subtitle;
    // Markdown.
    QString body;
    // Shown as a code block.
    std::optional<QString> code;
    QList<HoverAction> actions;
    // Empty when there is none.
    CardFactory card;
};

} // namespace vesk
