#pragma once

#include "Editor/TextFinderAction.h"
#include "RSyntax/TextRange.h"
#include "Search/SearchEdit.h"

#include <QList>
#include <QObject>
#include <QString>

namespace vesk {

// What a find bar finds in: a text with a selection that can show a match,
// mark every match and take replacements as one undo step, and that tells
// when its text, its selection or its availability changes. The find bar
// knows its target only through this; each findable place implements it.
//
// Offsets are UTF-16 units of text() (line feeds for breaks).
class FindTarget : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is text on screen to search.
    virtual bool isAvailable() const = 0;
    // True while unavailable: nothing can be replaced then.
    virtual bool isReadOnly() const = 0;
    virtual QString text() const = 0;
    virtual TextRange selection() const = 0;
    // Selects the range, scrolls to it and flashes it.
    virtual void selectMatch(TextRange range) = 0;
    // Marks the ranges as search matches; an empty list clears them.
    virtual void setMatchHighlights(const QList<TextRange> &ranges) = 0;
    // Applies the edits (ranges of the current text) as one undo step.
    virtual void replace(const QList<SearchEdit> &edits, const QString &actionName) = 0;
    // Gives the keyboard focus back to the text.
    virtual void focus() = 0;

signals:
    // The target asked for a find action (its keys, or a menu item routed
    // to it).
    void actionRequested(TextFinderAction action);
    void textChanged();
    void selectionChanged();
    // It came on screen or went, or became editable or read-only.
    void availabilityChanged();
};

} // namespace vesk
