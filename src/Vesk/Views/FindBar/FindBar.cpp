/*
 * Searches the text of an exchangeable target, then marks, counts, steps through and replaces the
 * matches. A new query, option or target leads to refresh(), which rebuilds m_matches from the
 * whole text; counting and stepping work on that list. A change of the text only starts a short
 * timer, so the list can lag behind while it runs, and step() refreshes first in that case. A
 * hidden bar neither marks the target nor follows its text. The search text is shared by the bars
 * of the process, while options and replacement belong to each bar.
 */
#include "Views/FindBar/FindBar.h"

#include "Keys/KeyBindings.h"
#include "Search/TextMatcher.h"
#include "Support/SystemColors.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>
#include <QToolButton>

#include <algorithm>

namespace vesk {

namespace {

// One search text for the whole process. Typing, setQuery() and useSelectionForFind() write it;
// another bar takes it over in adoptSharedQuery().
QString &sharedSearchText()
{
    static QString text;
    return text;
}

// The characters that are operators of a regular expression outside a set.
QString escapedForPattern(const QString &text)
{
    static const QString operators = QStringLiteral("\\^$.|?*+()[]{}");
    QString result;
    // Twice the length is the worst case, with a backslash before each character. The text f(x)
    // becomes f\(x\).
    result.reserve(text.size() * 2);
    for (QChar c : text) {
        if (operators.contains(c))
            result += u'\\';
        result += c;
    }
    return result;
}

// Clearing the list as well lets setTarget() fill it anew, and makes a second call harmless.
void disconnectAll(QList<QMetaObject::Connection> &connections)
{
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        QObject::disconnect(connection);
    connections.clear();
}

// What a bar without a target serves: nothing to find, nothing to change.
class NoTarget final : public FindTarget {
public:
    using FindTarget::FindTarget;
    bool isAvailable() const override { return false; }
    // Read-only keeps the replace row disabled and makes both replace methods return early.
    bool isReadOnly() const override { return true; }
    QString text() const override { return {}; }
    TextRange selection() const override { return {0, 0}; }
    void selectMatch(TextRange) override {}
    void setMatchHighlights(const QList<TextRange> &) override {}
    void replace(const QList<SearchEdit> &, const QString &) override {}
    void focus() override {}
};

QToolButton *toolButton(const QString &text, const QString &help, QWidget *parent, bool checkable = false)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(help);
    // The arrow buttons carry no text, so the help text is also their name for a screen reader.
    button->setAccessibleName(help);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    // Tab reaches the button, but a click leaves the focus where it is, so typing can go on in the
    // find field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

FindBar::FindBar(QWidget *parent) : QWidget(parent), m_none(new NoTarget(this))
{
    setAutoFillBackground(false);
    m_disclosure = toolButton(QString(), QStringLiteral("Show Replace"), this, true);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_find = new QLineEdit(this);
    m_find->setPlaceholderText(QStringLiteral("Find"));
    m_find->setClearButtonEnabled(true);
    m_count = new QLabel(this);
    colourCount();
    // Room for a long count keeps the buttons beside it from shifting as the text changes.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("10000+ of 10000+")));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_previous = toolButton(QString(), KeyBindings::withShortcut(QStringLiteral("Previous Match"),
                                                                 KeyCommand::findPrevious), this);
    m_previous->setArrowType(Qt::UpArrow);
    m_next = toolButton(QString(), KeyBindings::withShortcut(QStringLiteral("Next Match"), KeyCommand::findNext),
                        this);
    m_next->setArrowType(Qt::DownArrow);
    m_matchCase = toolButton(QStringLiteral("Aa"), QStringLiteral("Match Case"), this, true);
    m_wholeWords = toolButton(QStringLiteral("W"), QStringLiteral("Whole Words"), this, true);
    m_regularExpression = toolButton(QStringLiteral(".*"), QStringLiteral("Regular Expression"), this, true);
    auto *done = new QToolButton(this);
    done->setText(QStringLiteral("Done"));
    done->setFocusPolicy(Qt::TabFocus);

    // The row is a widget of its own so that it can be hidden and disabled as a whole.
    m_replaceRow = new QWidget(this);
    m_replace = new QLineEdit(m_replaceRow);
    m_replace->setPlaceholderText(QStringLiteral("Replace"));
    m_replaceOne = toolButton(QStringLiteral("Replace"), QStringLiteral("Replace the selected match"), m_replaceRow);
    m_replaceEvery = toolButton(QStringLiteral("Replace All"), QStringLiteral("Replace every match"), m_replaceRow);
    m_replaceOne->setAutoRaise(false);
    m_replaceEvery->setAutoRaise(false);
    auto *replaceLayout = new QHBoxLayout(m_replaceRow);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceLayout->setSpacing(6);
    replaceLayout->addWidget(m_replace, 1);
    replaceLayout->addWidget(m_replaceOne);
    replaceLayout->addWidget(m_replaceEvery);

    auto *findRow = new QHBoxLayout;
    findRow->setSpacing(4);
    findRow->addWidget(m_find, 1);
    findRow->addWidget(m_count);
    findRow->addSpacing(4);
    findRow->addWidget(m_previous);
    findRow->addWidget(m_next);
    findRow->addSpacing(6);
    findRow->addWidget(m_matchCase);
    findRow->addWidget(m_wholeWords);
    findRow->addWidget(m_regularExpression);
    findRow->addSpacing(6);
    findRow->addWidget(done);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(6, 5, 8, 6);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(5);
    layout->addWidget(m_disclosure, 0, 0, Qt::AlignVCenter);
    layout->addLayout(findRow, 0, 1);
    layout->addWidget(m_replaceRow, 1, 1);
    m_replaceRow->hide();

    // Each change of the target's text restarts the 100 ms, so a burst of typing costs one search,
    // after its last change.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(100);
    connect(&m_refreshTimer, &QTimer::timeout, this, &FindBar::refresh);

    // textEdited is emitted for the user's edits but not for setText(), so code that sets the
    // query has to update the shared text and refresh by itself.
    connect(m_find, &QLineEdit::textEdited, this, &FindBar::queryEdited);
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(m_replace, &QLineEdit::returnPressed, this, &FindBar::replaceCurrent);
    connect(m_previous, &QToolButton::clicked, this, [this] { findPrevious(); });
    connect(m_next, &QToolButton::clicked, this, [this] { findNext(); });
    for (QToolButton *option : {m_matchCase, m_wholeWords, m_regularExpression})
        connect(option, &QToolButton::toggled, this, &FindBar::optionsChanged);
    connect(m_replaceOne, &QToolButton::clicked, this, &FindBar::replaceCurrent);
    connect(m_replaceEvery, &QToolButton::clicked, this, &FindBar::replaceAll);
    connect(done, &QToolButton::clicked, this, &FindBar::dismiss);
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool on) { setShowsReplace(on); });
    m_find->installEventFilter(this);
    m_replace->installEventFilter(this);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hiding the bar explicitly makes isHidden() true from the start; the methods use it to decide
    // whether to mark and follow the target.
    setVisible(false);
}

FindBar::~FindBar()
{
    // A target among the bar's own children goes after the bar's part of
    // it: it must not call back into it then.
    disconnectAll(m_targetConnections);
}

void FindBar::setTarget(FindTarget *target)
{
    if (target == m_target)
        return;
    // The marks have to go while served() still gives the old target; after the switch this bar no
    // longer reaches it.
    if (!isHidden())
        served().setMatchHighlights({});
    disconnectAll(m_targetConnections);
    m_target = target;
    if (target) {
        m_targetConnections = {
            connect(target, &FindTarget::textChanged, this,
                    [this] {
                        if (!isHidden())
                            m_refreshTimer.start();
                    }),
            connect(target, &FindTarget::selectionChanged, this,
                    [this] {
                        // While the timer runs, the matches belong to the older text, and the
                        // refresh to come updates the count anyway.
                        if (!isHidden() && !m_refreshTimer.isActive())
                            refreshCount();
                    }),
            connect(target, &FindTarget::availabilityChanged, this, &FindBar::followAvailability),
            connect(target, &FindTarget::actionRequested, this, &FindBar::perform),
            // A target that goes leaves the bar with nothing to find.
            connect(target, &QObject::destroyed, this, &FindBar::followAvailability),
        };
    }
    followAvailability();
}

// Handles a newly set target, one that comes or goes and one destroyed in the same way: the
// replace row follows the read-only state, and a shown bar searches again.
void FindBar::followAvailability()
{
    m_replaceRow->setEnabled(!served().isReadOnly());
    if (!isHidden())
        refresh();
}

// The walk starts at the widget itself and ends at its window, so a dialog opened from a bar does
// not count as inside it. Null gives null.
FindBar *FindBar::containing(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *bar = qobject_cast<FindBar *>(w))
            return bar;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

QString FindBar::sharedQuery()
{
    return sharedSearchText();
}

void FindBar::perform(TextFinderAction action)
{
    switch (action) {
    case TextFinderAction::showFindInterface: showFind(false); break;
    case TextFinderAction::showReplaceInterface: showFind(true); break;
    case TextFinderAction::nextMatch: findNext(); break;
    case TextFinderAction::previousMatch: findPrevious(); break;
    case TextFinderAction::setSearchString: useSelectionForFind(); break;
    }
}

QString FindBar::query() const
{
    return m_find->text();
}

void FindBar::setQuery(const QString &query)
{
    // Setting the same text again would still move the field's cursor and clear its undo history.
    if (query != m_find->text())
        m_find->setText(query);
    sharedSearchText() = query;
    refresh();
}

QString FindBar::replacement() const
{
    return m_replace->text();
}

// No refresh is needed, as the matches do not depend on the replacement.
void FindBar::setReplacement(const QString &replacement)
{
    m_replace->setText(replacement);
}

SearchOptions FindBar::options() const
{
    return {m_find->text(), m_matchCase->isChecked(), m_wholeWords->isChecked(), m_regularExpression->isChecked()};
}

// A changed state emits toggled, which searches again through optionsChanged(); setting the state
// it already has does nothing. The two setters below work alike.
void FindBar::setMatchCase(bool on)
{
    m_matchCase->setChecked(on);
}

void FindBar::setWholeWords(bool on)
{
    m_wholeWords->setChecked(on);
}

void FindBar::setRegularExpression(bool on)
{
    m_regularExpression->setChecked(on);
}

// The reason for a failure is dropped here; refresh() calls TextMatcher::make() itself because it
// has to recognise an invalid pattern.
std::optional<TextMatcher> FindBar::matcher() const
{
    auto made = TextMatcher::make(options());
    if (auto *matcher = std::get_if<TextMatcher>(&made))
        return *matcher;
    return std::nullopt;
}

// An empty shared text leaves the bar's own query in place. setText() starts no search, so
// m_matches stays as it was until refresh() runs.
void FindBar::adoptSharedQuery()
{
    const QString &shared = sharedSearchText();
    if (!shared.isEmpty() && shared != m_find->text())
        m_find->setText(shared);
}

void FindBar::refresh()
{
    // A pending timer would only repeat the search done here.
    m_refreshTimer.stop();
    m_matches.clear();
    m_truncated = false;
    m_tooComplexLines = 0;
    auto made = TextMatcher::make(options());
    m_invalidPattern = std::holds_alternative<TextMatcher::Problem>(made)
                       && std::get<TextMatcher::Problem>(made) == TextMatcher::Problem::invalidPattern;
    if (auto *matcher = std::get_if<TextMatcher>(&made)) {
        // Asking for one match more than matchLimit tells a full list from a cut one: exactly
        // matchLimit matches are kept as they are, while one more is dropped again and sets
        // m_truncated.
        TextMatcher::Ranges found = matcher->find(served().text(), matchLimit + 1);
        m_matches = std::move(found.ranges);
        m_tooComplexLines = found.tooComplexLines;
        if (m_matches.size() > matchLimit) {
            m_matches.removeLast();
            m_truncated = true;
        }
    }
    if (!isHidden())
        served().setMatchHighlights(m_matches);
    refreshCount();
}

// The count depends on the selection as well as the matches, so this also runs alone when only the
// selection moves, without a new search.
void FindBar::refreshCount()
{
    m_count->setText(matchCountText());
    // With matches shown, the lines given up on are told on the count.
    m_count->setToolTip(m_tooComplexLines > 0 && !m_matches.isEmpty()
                            ? TextMatcher::tooComplexNotice(m_tooComplexLines)
                            : QString());
    const bool any = !m_matches.isEmpty();
    m_previous->setEnabled(any);
    m_next->setEnabled(any);
    m_replaceEvery->setEnabled(any);
}

QString FindBar::matchCountText() const
{
    if (m_invalidPattern)
        return QStringLiteral("Invalid pattern");
    if (m_find->text().isEmpty())
        return QString();
    if (m_matches.isEmpty())
        return m_tooComplexLines > 0 ? TextMatcher::tooComplexNotice(m_tooComplexLines) : QStringLiteral("No matches");
    // Lines given up on may hold more.
    const QString total = QString::number(m_matches.size())
                          + (m_truncated || m_tooComplexLines > 0 ? QStringLiteral("+") : QString());
    // The selection has to equal a match to count as current. The third of 12 has index 2 and
    // gives "3 of 12"; a selection that equals none gives "12 matches".
    const auto current = std::find(m_matches.cbegin(), m_matches.cend(), served().selection());
    if (current != m_matches.cend())
        return QString::number(current - m_matches.cbegin() + 1) + QStringLiteral(" of ") + total;
    // The comparison is with the finished text, so a single match in an incomplete search reads
    // "1+ matches".
    return total == u"1" ? QStringLiteral("1 match") : total + QStringLiteral(" matches");
}

void FindBar::showFind(bool replace)
{
    adoptSharedQuery();
    setShowsReplace(replace);
    // The state is read before show() changes it, and refresh() comes after show() because a
    // hidden bar would not mark its matches.
    const bool wasHidden = isHidden();
    show();
    if (wasHidden)
        refresh();
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
}

void FindBar::setShowsReplace(bool shows)
{
    m_showsReplace = shows;
    m_replaceRow->setVisible(shows);
    m_replaceRow->setEnabled(!served().isReadOnly());
    // Without the blocker, setChecked() could emit toggled and call this method a second time.
    const QSignalBlocker blocker(m_disclosure);
    m_disclosure->setChecked(shows);
    m_disclosure->setArrowType(shows ? Qt::DownArrow : Qt::RightArrow);
    m_disclosure->setToolTip(shows ? QStringLiteral("Hide Replace") : QStringLiteral("Show Replace"));
}

void FindBar::dismiss()
{
    // This has to be read before hide(), which takes the focus away from the bar's fields.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_refreshTimer.stop();
    served().setMatchHighlights({});
    hide();
    // Focus held by a widget outside the bar is left alone.
    if (hadFocus || QApplication::focusWidget() == nullptr)
        served().focus();
}

bool FindBar::findNext()
{
    return step(Direction::forward);
}

bool FindBar::findPrevious()
{
    return step(Direction::backward);
}

bool FindBar::step(Direction direction)
{
    if (isHidden())
        adoptSharedQuery();
    // The list may be out of date when the text changed a moment ago or the bar is hidden, so both
    // cases search again before stepping.
    if (m_refreshTimer.isActive() || isHidden() || m_matches.isEmpty())
        refresh();
    if (m_matches.isEmpty() || !served().isAvailable()) {
        QApplication::beep();
        return false;
    }
    const TextRange selection = served().selection();
    TextRange found;
    if (direction == Direction::forward) {
        // With matches at 4, 10 and 20 and the one at 4 selected, three units long, the selection
        // ends at 7 and the step goes to 10. From the one at 20 nothing follows, so it wraps to 4.
        const auto next = std::find_if(m_matches.cbegin(), m_matches.cend(),
                                       [&](const TextRange &m) { return m.location >= selection.end(); });
        found = next != m_matches.cend() ? *next : m_matches.first();
    } else {
        // Walks back from the last match to one that starts before the selection: in the same
        // example 10 leads to 4, and 4 wraps to 20.
        const auto previous = std::find_if(m_matches.crbegin(), m_matches.crend(),
                                           [&](const TextRange &m) { return m.location < selection.location; });
        found = previous != m_matches.crend() ? *previous : m_matches.last();
    }
    served().selectMatch(found);
    refreshCount();
    return true;
}

void FindBar::queryEdited()
{
    sharedSearchText() = m_find->text();
    refresh();
    // Typing finds as it goes: the first match from where the selection
    // starts, so a longer query keeps the match it extends.
    if (m_matches.isEmpty())
        return;
    // The start of the selection is used, not its end: with "fo" selected at 12, typing "foo" can
    // find 12 again, where searching from 14 would pass it over.
    const qint64 from = served().selection().location;
    const auto next = std::find_if(m_matches.cbegin(), m_matches.cend(),
                                   [&](const TextRange &m) { return m.location >= from; });
    served().selectMatch(next != m_matches.cend() ? *next : m_matches.first());
    refreshCount();
}

void FindBar::optionsChanged()
{
    refresh();
}

void FindBar::replaceCurrent()
{
    FindTarget &target = served();
    if (target.isReadOnly())
        return;
    const std::optional<TextMatcher> made = matcher();
    if (!made)
        return;
    const QString text = target.text();
    const TextRange selection = target.selection();
    // When the selection is not a match, this press only moves to the next one; pressing again
    // replaces it.
    if (!made->isMatch(selection, text)) {
        findNext();
        return;
    }
    const QList<SearchEdit> edits = made->edits(text, replacement(), QSet<TextRange>{selection});
    if (edits.isEmpty()) {
        findNext();
        return;
    }
    target.replace(edits, QStringLiteral("Replace"));
    // Puts the cursor behind the inserted text, so the next step does not begin inside it.
    // Replacing "cat" at 10 with "catalog" gives 17, past the "cat" within the new word.
    const qint64 after = selection.location + edits.first().replacement.size();
    target.selectMatch({after, 0});
    // A replacement can shift the later matches, so the list is rebuilt at once instead of by the
    // timer. The check after it avoids a beep when the last match has just been replaced.
    refresh();
    if (!m_matches.isEmpty())
        step(Direction::forward);
}

void FindBar::replaceAll()
{
    FindTarget &target = served();
    if (target.isReadOnly())
        return;
    const std::optional<TextMatcher> made = matcher();
    if (!made) {
        QApplication::beep();
        return;
    }
    // The edits come from the current text and not from m_matches, which may be cut at matchLimit
    // or lag behind the text.
    const QList<SearchEdit> edits = made->edits(target.text(), replacement());
    if (edits.isEmpty()) {
        QApplication::beep();
        return;
    }
    target.replace(edits, QStringLiteral("Replace All"));
    refresh();
}

void FindBar::useSelectionForFind()
{
    const TextRange selection = served().selection();
    if (selection.isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString selected = served().text().mid(selection.location, selection.length);
    // In pattern mode the selected text has to be escaped to be found literally: a.b becomes a\.b,
    // which no longer matches "axb".
    const QString query = m_regularExpression->isChecked() ? escapedForPattern(selected) : selected;
    if (query != m_find->text())
        m_find->setText(query);
    sharedSearchText() = query;
    refresh();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_find || watched == m_replace) {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Enter on the numeric keypad carries this modifier; without removing it, Shift+Enter
            // there would fail the comparison below.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
                // Escape closes the bar before anything around it sees the key.
                event->accept();
                // Accepting the ShortcutOverride makes Qt deliver Escape as a normal key press
                // instead of firing a shortcut. The bar closes on that second event, so it is
                // dismissed once.
                if (event->type() == QEvent::KeyPress)
                    dismiss();
                return true;
            }
            if (event->type() == QEvent::KeyPress && watched == m_find
                && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && modifiers == Qt::ShiftModifier) {
                // Consuming the key keeps it from the line edit, whose returnPressed would call
                // findNext() and step forward again.
                findPrevious();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The secondary colour is made from the palette: a switch of the
    // appearance makes it anew.
    if (event->type() == QEvent::PaletteChange && m_count)
        colourCount();
}

// Starts from the label's own palette and replaces only the text colour. The resulting change
// event goes to the label, not to the bar, so changeEvent() does not call itself through this.
void FindBar::colourCount()
{
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, SystemColors::secondaryLabel(palette()));
    m_count->setPalette(countPalette);
}

// With automatic filling off, the bar has to paint its whole background. The line in the label
// colour at 12% opacity takes the bottom row: row 59 at a height of 60.
void FindBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line = SystemColors::label(palette());
    line.setAlphaF(0.12f);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

} // namespace vesk
