#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <utility>

namespace vesk {

// A button of a hover card. Its identity is `id`, fixed when it is made;
// `perform` runs on the main thread.
struct HoverAction {
    HoverAction(QString title, QString systemImage, std::function<void()> perform)
        : id(QUuid::createUuid()), title(std::move(title)), systemImage(std::move(systemImage)),
          perform(std::move(perform))
    {
    }

    QUuid id;
    QString title;
    // The symbol name of the button's icon.
    QString systemImage;
    std::function<void()> perform;

    friend bool operator==(const HoverAction &a, const HoverAction &b) { return a.id == b.id; }
};

} // namespace vesk
