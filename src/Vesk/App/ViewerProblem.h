#pragma once

#include <QString>

#include <variant>

namespace vesk {

// What the viewer pane shows instead of a page.
struct ViewerProblem {
    // The error text of the Pandoc installation.
    struct InstallFailed {
        QString error;
        friend bool operator==(const InstallFailed &, const InstallFailed &) = default;
    };
    struct KnitFailed {
        // The document's name.
        QString document;
        // R's error.
        QString message;
        friend bool operator==(const KnitFailed &, const KnitFailed &) = default;
    };
    struct PandocMissing {
        friend bool operator==(const PandocMissing &, const PandocMissing &) = default;
    };

    std::variant<InstallFailed, KnitFailed, PandocMissing> value;

    QString symbol() const;
    QString title() const;
    QString text() const;
    // The title of the pane's action; empty when there is none.
    QString actionTitle() const;
    QString actionSymbol() const;

    friend bool operator==(const ViewerProblem &, const ViewerProblem &) = default;
};

} // namespace vesk
