#pragma once

#include "Editor/FindTarget.h"
#include "Editor/TextFinderAction.h"
#include "RSyntax/TextRange.h"
#include "Search/SearchOptions.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vesk {

class TextMatcher;

// The find and replace bar over a script editor or the console input. It
// drives what it serves only through a FindTarget: finds with the
// TextMatcher (match case, whole words, regular expression), marks every
// match while it is shown and counts them, steps to the next and previous
// match with wrap-around (also while hidden), replaces the selected match
// or all of them as one undo step, and takes the editor's selection as the
// search text. All find bars share that text, as the desktop's find string
// is shared.
class FindBar : public QWidget {
    Q_OBJECT
public:
    // Matches counted and marked at most; more show as "10000+".
    static constexpr qint64 matchLimit = 10000;

    explicit FindBar(QWidget *parent = nullptr);
    ~FindBar() override;

    // What the bar serves; not owned, and it may go first.
    void setTarget(FindTarget *target);
    FindTarget *target() const { return m_target; }
    // The bar that holds `widget` (or is it), if any.
    static FindBar *containing(QWidget *widget);

    // A find action from the menus or the editor's keys.
    void perform(TextFinderAction action);

    bool showsReplace() const { return m_showsReplace; }
    QString query() const;
    void setQuery(const QString &query);
    QString replacement() const;
    void setReplacement(const QString &replacement);
    SearchOptions options() const;
    void setMatchCase(bool on);
    void setWholeWords(bool on);
    void setRegularExpression(bool on);
    // The matches of the query in the editor's text as last computed.
    const QList<TextRange> &matches() const { return m_matches; }
    qint64 tooComplexLines() const { return m_tooComplexLines; }
    // "2 of 5", "5 matches", "No matches", "Invalid pattern", the
    // too-complex notice when nothing matched on the lines searched, or
    // empty.
    QString matchCountText() const;

    // Shows the bar, with the replace row or without, and focuses its field.
    void showFind(bool replace);
    // Hides the bar, clears its marks and gives the editor the focus.
    void dismiss();
    // False, with a beep, when there is nothing to find.
    bool findNext();
    bool findPrevious();
    // Replaces the selected match and moves on to the next; without a
    // selected match, only finds the next.
    void replaceCurrent();
    void replaceAll();
    // The editor's selection becomes the search text (escaped when the
    // search is a regular expression).
    void useSelectionForFind();

    QLineEdit *searchField() const { return m_find; }
    QLineEdit *replaceField() const { return m_replace; }

    // The search text the find bars share.
    static QString sharedQuery();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Direction { forward, backward };

    std::optional<TextMatcher> matcher() const;
    void adoptSharedQuery();
    // Recomputes the matches and, while shown, the marks and the count.
    void refresh();
    void refreshCount();
    bool step(Direction direction);
    void queryEdited();
    void optionsChanged();
    void setShowsReplace(bool shows);
    void colourCount();
    void followAvailability();
    // The target, or one with nothing to find while there is none.
    FindTarget &served() const { return m_target ? *m_target : *m_none; }

    QPointer<FindTarget> m_target;
    FindTarget *m_none;
    QList<QMetaObject::Connection> m_targetConnections;
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QLabel *m_count = nullptr;
    QToolButton *m_disclosure;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_matchCase;
    QToolButton *m_wholeWords;
    QToolButton *m_regularExpression;
    QToolButton *m_replaceOne;
    QToolButton *m_replaceEvery;
    QWidget *m_replaceRow;
    bool m_showsReplace = false;
    QList<TextRange> m_matches;
    bool m_truncated = false;
    // Lines the matcher gave up on in the last count.
    qint64 m_tooComplexLines = 0;
    bool m_invalidPattern = false;
    // Edits of the text while shown are counted again after a pause.
    QTimer m_refreshTimer;
};

} // namespace vesk
