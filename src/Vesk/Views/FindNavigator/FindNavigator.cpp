/*
 * Shows the state of a find in widgets and sends the user's edits back to it. An edit calls a
 * setter on the FindModel or the FindReplacer; their change signals run the follow methods, which
 * read the state anew and write it to the widgets. Those writes must not start the round again, so
 * they use calls that don't emit the signals listened to here, or block them. The focus travels as
 * a flag in the model, which is cleared as soon as it is taken up. The matches are listed by the
 * FindResultsList at the bottom, which the Down key reaches from the query field.
 */
#include "Views/FindNavigator/FindNavigator.h"

#include "App/Workspace.h"
#include "GuardedContinuation.h"
#include "Panes/FindListModel.h"
#include "Panes/FindModel.h"
#include "Panes/FindReplacer.h"
#include "Search/FindInFiles.h"
#include "Support/Symbols.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Controls/BusySpinner.h"
#include "Views/Controls/SearchField.h"
#include "Views/Divider.h"
#include "Views/FindNavigator/FindOption.h"
#include "Views/FindNavigator/FindResultsList.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Plain text keeps a character such as < from being read as markup, and word wrap lets a long
// notice fit a narrow column.
QLabel *statusLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(SystemFonts::system(11));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// An empty widget of fixed width that indents a row. Callers pass 16, the width of the disclosure
// button, so the rows without that button start their content where the query field starts.
QWidget *spacer(QWidget *parent, int width)
{
    auto *gap = new QWidget(parent);
    gap->setFixedSize(width, 1);
    return gap;
}

} // namespace

// Builds the rows from top to bottom, then connects the model's signals, and only then runs the
// follow methods once. That last step fills in the state from before this widget existed, which no
// signal will report again. The follow methods and paintIcons() touch widgets from several rows,
// so they can't run before the whole layout is built.
FindNavigator::FindNavigator(Workspace &workspace, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_find(workspace.find()), m_replacer(workspace.findReplacer())
{
    setObjectName(QStringLiteral("findNavigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *fields = new QVBoxLayout(bar);
    fields->setContentsMargins(10, 6, 10, 8);
    fields->setSpacing(6);
    layout->addWidget(bar);

    // The query row.
    auto *queryRow = new QHBoxLayout;
    queryRow->setSpacing(2);
    m_disclosure = new QToolButton(bar);
    m_disclosure->setObjectName(QStringLiteral("replaceDisclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFixedSize(16, 26);
    // A click on the disclosure leaves the focus, and so the text cursor, in the field being typed
    // in.
    m_disclosure->setFocusPolicy(Qt::NoFocus);
    m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // Changes only the replacer. The rows show or hide when showsReplaceChanged arrives at
    // followReplace(), so a change made elsewhere, such as by showFindInFiles(), takes the same
    // path.
    connect(m_disclosure, &QToolButton::clicked, this, [this] { m_replacer.setShowsReplace(!m_replacer.showsReplace()); });
    queryRow->addWidget(m_disclosure);
    m_query = new SearchField(QStringLiteral("magnifyingglass"), QStringLiteral("Find"), bar);
    m_query->field()->setText(m_find.query());
    m_query->field()->installEventFilter(this);
    // textEdited reports only the user's typing, not setText(), so followModel() can write to the
    // field without the text coming back to the model as an edit.
    connect(m_query->field(), &QLineEdit::textEdited, this, [this](const QString &text) { m_find.setQuery(text); });
    connect(m_query->field(), &QLineEdit::returnPressed, this, [this] { m_find.search(0); });
    queryRow->addWidget(m_query, 1);
    fields->addLayout(queryRow);

    // The replace row.
    m_replaceRow = new QWidget(bar);
    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(2);
    // Stands in for the disclosure button of the query row, so both fields line up.
    replaceRow->addWidget(spacer(m_replaceRow, 16));
    m_replace = new SearchField(QStringLiteral("arrow.2.squarepath"), QStringLiteral("Replace"), m_replaceRow);
    m_replace->field()->setText(m_replacer.replacement());
    connect(m_replace->field(), &QLineEdit::textEdited, this,
            [this](const QString &text) { m_replacer.setReplacement(text); });
    replaceRow->addWidget(m_replace, 1);
    fields->addWidget(m_replaceRow);

    // The options row.
    auto *optionsRow = new QHBoxLayout;
    optionsRow->setSpacing(2);
    optionsRow->addWidget(spacer(bar, 16));
    m_matchCase = new FindOption(QStringLiteral("Match Case"), QStringLiteral("textformat"), bar);
    m_wholeWords = new FindOption(QStringLiteral("Whole Words"), QStringLiteral("textformat.abc.dottedunderline"), bar);
    m_regularExpression = new FindOption(QStringLiteral("Regular Expression"), QStringLiteral("asterisk"), bar);
    // toggled also fires when code changes the check, unlike textEdited, which is why
    // followModel() blocks the signals of an option while it sets it.
    connect(m_matchCase, &FindOption::toggled, this, [this](bool on) { m_find.setMatchCase(on); });
    connect(m_wholeWords, &FindOption::toggled, this, [this](bool on) { m_find.setWholeWords(on); });
    connect(m_regularExpression, &FindOption::toggled, this, [this](bool on) { m_find.setRegularExpression(on); });
    // Relies on the three options having been made above, as options() returns the bare members,
    // which are null until then.
    for (FindOption *option : options())
        optionsRow->addWidget(option);
    optionsRow->addStretch(1);
    optionsRow->addSpacing(6);
    m_scopeButton = new QToolButton(bar);
    m_scopeButton->setObjectName(QStringLiteral("scopeMenu"));
    m_scopeButton->setPopupMode(QToolButton::InstantPopup);
    m_scopeButton->setAutoRaise(true);
    m_scopeButton->setFont(SystemFonts::system(11));
    m_scopeButton->setToolTip(QStringLiteral("Where to search"));
    // Room for the menu's arrow after the text.
    m_scopeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px 13px 1px 3px; }"
                                                "QToolButton::menu-indicator { subcontrol-origin: padding;"
                                                " subcontrol-position: right center; }"));
    m_scopeMenu = new QMenu(m_scopeButton);
    m_scopeMenu->setObjectName(QStringLiteral("scopeMenuPopup"));
    auto *group = new QActionGroup(m_scopeMenu);
    // The items are toggles with check marks; the model decides which.
    group->setExclusive(false);
    for (const FindScope scope : FindScopes::all()) {
        QAction *action = m_scopeMenu->addAction(FindScopes::title(scope));
        action->setCheckable(true);
        // The raw value lets followScope() find the scope of an action again through
        // fromRawValue().
        action->setData(FindScopes::rawValue(scope));
        group->addAction(action);
        // Qt has already flipped the check mark when triggered arrives, so choosing the current
        // scope has just unchecked it. followScope() therefore runs even when the scope doesn't
        // change, to put the mark back.
        connect(action, &QAction::triggered, this, [this, scope] {
            // The checked item stays as it is.
            if (scope != m_find.effectiveScope())
                m_find.setScope(scope);
            followScope();
        });
    }
    m_scopeButton->setMenu(m_scopeMenu);
    optionsRow->addWidget(m_scopeButton);
    fields->addLayout(optionsRow);

    // The replace buttons.
    m_buttonsRow = new QWidget(bar);
    auto *buttonsRow = new QHBoxLayout(m_buttonsRow);
    buttonsRow->setContentsMargins(0, 0, 0, 0);
    buttonsRow->setSpacing(6);
    buttonsRow->addStretch(1);
    m_replaceButton = new QPushButton(QStringLiteral("Replace"), m_buttonsRow);
    m_replaceButton->setToolTip(QStringLiteral("Replace the selected match, or every match in the selected file"));
    m_replaceAllButton = new QPushButton(QStringLiteral("Replace All"), m_buttonsRow);
    for (QPushButton *button : {m_replaceButton, m_replaceAllButton}) {
        button->setFont(SystemFonts::system(11));
        button->setAutoDefault(false);
        buttonsRow->addWidget(button);
    }
    // Passes on whatever is selected at the time of the click. followStatus() keeps the button
    // disabled while there is no selection or the replacer can't replace.
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { m_replacer.replace(m_find.selection()); });
    connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { m_replacer.confirmReplaceAll(); });
    fields->addWidget(m_buttonsRow);

    // The status block.
    auto *status = new QVBoxLayout;
    // The left margin of 18 is the 16 of the disclosure button or spacer plus the row spacing of
    // 2, so the status lines start at the left edge of the fields.
    status->setContentsMargins(18, 0, 0, 0);
    status->setSpacing(3);
    m_folderNotice = new QWidget(bar);
    auto *notice = new QVBoxLayout(m_folderNotice);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(2);
    m_folderText = statusLabel(m_folderNotice);
    m_folderText->setText(QStringLiteral("Open a project folder to search files."));
    notice->addWidget(m_folderText);
    m_openFolder = new QPushButton(QStringLiteral("Open Folder\u2026"), m_folderNotice);
    m_openFolder->setFlat(true);
    m_openFolder->setCursor(Qt::PointingHandCursor);
    m_openFolder->setFont(SystemFonts::system(11));
    m_openFolder->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    connect(m_openFolder, &QPushButton::clicked, this, [this] { m_workspace.chooseProject(); });
    notice->addWidget(m_openFolder, 0, Qt::AlignLeft);
    status->addWidget(m_folderNotice);
    m_progress = new QWidget(bar);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(5);
    m_spinner = new BusySpinner(10, m_progress);
    progress->addWidget(m_spinner);
    m_progressText = statusLabel(m_progress);
    // Overrides the wrapping from statusLabel(), so the progress text stays on one line beside the
    // spinner.
    m_progressText->setWordWrap(false);
    progress->addWidget(m_progressText, 1);
    status->addWidget(m_progress);
    m_summary = statusLabel(bar);
    status->addWidget(m_summary);
    m_truncation = statusLabel(bar);
    // This text is set once, as the limit is fixed; followStatus() only shows or hides it. The
    // notices whose numbers vary get their text there.
    m_truncation->setText(QStringLiteral("Showing the first ") + QLocale().toString(FindInFiles::resultLimit)
                          + QStringLiteral(" results. Narrow the search to see more."));
    status->addWidget(m_truncation);
    m_capped = statusLabel(bar);
    status->addWidget(m_capped);
    m_tooComplex = statusLabel(bar);
    status->addWidget(m_tooComplex);
    m_invalid = new QWidget(bar);
    auto *invalid = new QHBoxLayout(m_invalid);
    invalid->setContentsMargins(0, 0, 0, 0);
    invalid->setSpacing(4);
    m_invalidIcon = new QLabel(m_invalid);
    invalid->addWidget(m_invalidIcon);
    m_invalidText = statusLabel(m_invalid);
    m_invalidText->setText(QStringLiteral("The regular expression isn\u2019t valid."));
    invalid->addWidget(m_invalidText, 1);
    status->addWidget(m_invalid);
    fields->addLayout(status);

    layout->addWidget(new Divider(1, this));
    m_results = new FindResultsList(workspace, this);
    layout->addWidget(m_results, 1);

    // The signals in a braced list must share one member pointer type, so a signal with another
    // signature needs a connect() of its own.
    for (auto signal : {&FindModel::queryChanged, &FindModel::matchCaseChanged, &FindModel::wholeWordsChanged,
                        &FindModel::regularExpressionChanged})
        connect(&m_find, signal, this, &FindNavigator::followModel);
    connect(&m_replacer, &FindReplacer::replacementChanged, this, &FindNavigator::followModel);
    connect(&m_replacer, &FindReplacer::showsReplaceChanged, this, &FindNavigator::followReplace);
    for (auto signal : {&FindModel::statusChanged, &FindModel::truncatedChanged, &FindModel::filesCappedAtChanged,
                        &FindModel::tooComplexLinesChanged, &FindModel::scopeChanged, &FindModel::selectionChanged})
        connect(&m_find, signal, this, &FindNavigator::followStatus);
    connect(&m_find, &FindModel::resultsReset, this, &FindNavigator::followStatus);
    connect(&m_replacer, &FindReplacer::progressChanged, this, &FindNavigator::followStatus);
    // Appended results refresh the running total in the progress line while a search is still
    // going on.
    connect(&m_find, &FindModel::resultsAppended, this, &FindNavigator::followStatus);
    // The scope signal is also connected to followStatus() above: the menu and its title depend on
    // the scope, and so does the notice about opening a folder.
    connect(&m_find, &FindModel::scopeChanged, this, &FindNavigator::followScope);
    // A new project or, below, a new working directory can change which folder is searched, so the
    // scope menu and the folder notice are both worked out again.
    connect(&workspace, &Workspace::projectURLChanged, this, [this] {
        followScope();
        followStatus();
    });
    connect(&workspace.environment(), &EnvironmentListing::workingDirectoryChanged, this, [this] {
        followScope();
        followStatus();
    });
    // focusSearchField() itself sets the flag to false, which can raise this signal again; the
    // check ends the round there.
    connect(&m_find, &FindModel::wantsFocusChanged, this, [this] {
        if (m_find.wantsFocus())
            focusSearchField();
    });

    paintIcons();
    followModel();
    followReplace();
    followScope();
    followStatus();
    // Takes up a request made before this widget was there to hear the signal, as when
    // showFindInFiles() has just opened the tab.
    if (m_find.wantsFocus())
        focusSearchField();
}

FindNavigator::~FindNavigator() = default;

// The order here is the order of the buttons from left to right, since the constructor lays them
// out from this list.
QList<FindOption *> FindNavigator::options() const
{
    return {m_matchCase, m_wholeWords, m_regularExpression};
}

// Draws the pixmaps and sets the text colours from the current palette. Both are fixed once made,
// so this must run again when the palette, the style or the state of the disclosure changes.
void FindNavigator::paintIcons()
{
    const QColor secondary = SystemColors::secondaryLabel(palette());
    const qreal ratio = devicePixelRatioF();
    const QPixmap chevron = Symbols::pixmap(QStringLiteral("chevron.right"), 9, secondary, ratio);
    QTransform turn;
    // A positive angle turns clockwise on screen, so the chevron that points right points down
    // while the replace row is shown.
    if (m_replacer.showsReplace())
        turn.rotate(90);
    QPixmap shown = chevron.transformed(turn, Qt::SmoothTransformation);
    // The turned copy has to carry the screen's ratio to be drawn at its intended size: at a ratio
    // of 2, a pixmap 18 pixels wide measures 9 points with it and 18 without.
    shown.setDevicePixelRatio(ratio);
    m_disclosure->setIcon(QIcon(shown));
    m_disclosure->setIconSize(QSize(9, 9));
    m_invalidIcon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                             SystemColors::orange(palette()), ratio));
    WidgetInk::setTextColor(m_openFolder, SystemColors::accent(palette()));
    for (QLabel *label : {m_folderText, m_progressText, m_summary, m_truncation, m_capped, m_tooComplex, m_invalidText})
        WidgetInk::setTextColor(label, secondary);
}

void FindNavigator::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        paintIcons();
}

// Brings the fields and options in line with the model and the replacer. It also runs after the
// user's own edits, when the widget that was edited normally agrees already and is left alone.
void FindNavigator::followModel()
{
    // setText() moves the cursor to the end and drops the undo history, so it is called only on a
    // real difference. Otherwise typing a letter in the middle of the query would throw the cursor
    // to the end.
    if (m_query->field()->text() != m_find.query())
        m_query->field()->setText(m_find.query());
    if (m_replace->field()->text() != m_replacer.replacement())
        m_replace->field()->setText(m_replacer.replacement());
    const std::pair<FindOption *, bool> states[] = {
        {m_matchCase, m_find.matchCase()},
        {m_wholeWords, m_find.wholeWords()},
        {m_regularExpression, m_find.regularExpression()},
    };
    for (const auto &[option, on] : states) {
        if (option->isChecked() != on) {
            // Without the blocker, toggled would send the value just read from the model straight
            // back to its setter.
            const QSignalBlocker blocker(option);
            option->setChecked(on);
        }
        option->setAccessibleDescription(on ? QStringLiteral("selected") : QString());
        option->update();
    }
}

// Shows or hides the replace field together with the replace buttons, turns the chevron through
// paintIcons() and has followStatus() work out the buttons' state again.
void FindNavigator::followReplace()
{
    const bool shows = m_replacer.showsReplace();
    m_replaceRow->setVisible(shows);
    m_buttonsRow->setVisible(shows);
    const QString tip = shows ? QStringLiteral("Hide replace") : QStringLiteral("Show replace");
    m_disclosure->setToolTip(tip);
    m_disclosure->setAccessibleName(tip);
    paintIcons();
    followStatus();
}

// Shows the effective scope, which can differ from the chosen one that scope() returns;
// followStatus() uses the chosen one for its folder notice.
void FindNavigator::followScope()
{
    const FindScope effective = m_find.effectiveScope();
    const QString title = FindScopes::title(effective);
    m_scopeButton->setText(QStringLiteral("In ") + title);
    m_scopeButton->setAccessibleName(QStringLiteral("Search in ") + title);
    for (QAction *action : m_scopeMenu->actions()) {
        const std::optional<FindScope> scope = FindScopes::fromRawValue(action->data().toString());
        // setChecked() emits toggled but not triggered, so this doesn't run the handler that sets
        // the scope. Data that names no known scope gives an empty optional, which equals no scope
        // and leaves the item unchecked.
        action->setChecked(scope == effective);
        // Searching the project needs a folder, so its item can't be chosen while there is none.
        if (scope == FindScope::project)
            action->setEnabled(m_find.searchFolder().has_value());
    }
}

// The results hold one entry per file, so their size is the number of files. Each noun follows its
// own count: 1 match gives "1 result in 1 file", and 5 matches in 2 files give "5 results in 2
// files". The digits are grouped as the user's locale does it.
QString FindNavigator::summary(const FindModel &find)
{
    const qint64 n = find.matchCount();
    if (n < 1)
        return QStringLiteral("No results");
    const qint64 m = find.results().size();
    const QLocale locale;
    return locale.toString(n) + (n == 1 ? QStringLiteral(" result") : QStringLiteral(" results"))
           + QStringLiteral(" in ") + locale.toString(m) + (m == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

// Works out the whole status block and the replace buttons from the model on each call, so it can
// be connected to many signals and their order doesn't matter. A hidden line may keep an old text;
// it is either set again before it shows or never varies.
void FindNavigator::followStatus()
{
    const FindModel::Status status = m_find.status();
    m_folderNotice->setVisible(m_find.scope() == FindScope::project && !m_find.searchFolder());
    m_progress->setVisible(status == FindModel::Status::searching || status == FindModel::Status::replacing);
    if (status == FindModel::Status::searching)
        m_progressText->setText(m_find.results().isEmpty() ? QStringLiteral("Searching\u2026") : summary(m_find));
    else if (status == FindModel::Status::replacing)
        m_progressText->setText(QStringLiteral("Replacing in ") + QLocale().toString(qint64(m_replacer.replacedFiles()))
                                + QStringLiteral(" of ") + QLocale().toString(qint64(m_replacer.filesToReplace()))
                                + QStringLiteral(" files\u2026"));
    // Without matches, the too-complex notice stands in for "No results".
    m_summary->setVisible(status == FindModel::Status::finished
                          && !(m_find.matchCount() < 1 && m_find.tooComplexLines() > 0));
    if (status == FindModel::Status::finished)
        m_summary->setText(summary(m_find));
    m_truncation->setVisible(status == FindModel::Status::finished && m_find.truncated());
    const std::optional<qsizetype> &capped = m_find.filesCappedAt();
    m_capped->setVisible(status == FindModel::Status::finished && capped);
    if (capped)
        m_capped->setText(QStringLiteral("Searched the first ") + QLocale().toString(qint64(*capped))
                          + QStringLiteral(" of the project's files: narrow the folder to search the rest"));
    // With 4 matches and 3 lines given up on, this notice stands below the summary; with 0 matches
    // and the same 3 lines, it stands alone.
    m_tooComplex->setVisible(status == FindModel::Status::finished && m_find.tooComplexLines() > 0);
    if (m_find.tooComplexLines() > 0)
        m_tooComplex->setText(TextMatcher::tooComplexNotice(m_find.tooComplexLines()));
    m_invalid->setVisible(status == FindModel::Status::invalidPattern);

    // Replace needs a selection, while Replace All needs a complete list: it promises every match
    // in the list, and an incomplete search doesn't show them all.
    const bool canReplace = m_replacer.canReplace();
    m_replaceButton->setEnabled(canReplace && m_find.selection().has_value());
    m_replaceAllButton->setEnabled(canReplace && !m_find.isIncomplete());
    m_replaceAllButton->setToolTip(m_find.isIncomplete()
                                       ? QStringLiteral("Narrow the search first: not every match is shown")
                                       : QStringLiteral("Replace every match in the list"));
}

// Asks isHidden(), which tells whether a widget itself was hidden, and not isVisible(), which is
// also false while a parent or the window isn't shown. The texts can so be read before the window
// appears.
QStringList FindNavigator::statusTexts() const
{
    QStringList out;
    if (!m_folderNotice->isHidden())
        out << m_folderText->text() << m_openFolder->text();
    if (!m_progress->isHidden())
        out << m_progressText->text();
    if (!m_summary->isHidden())
        out << m_summary->text();
    for (QLabel *notice : {m_truncation, m_capped, m_tooComplex}) {
        if (!notice->isHidden())
            out << notice->text();
    }
    if (!m_invalid->isHidden())
        out << m_invalidText->text();
    return out;
}

// Clears the request first, so that a later one is a change again and raises the signal. The old
// holder gives up the focus at once, but the field takes it only on the next turn of the event
// loop, after the constructor has returned if the call came from there. With this widget as its
// context, the timer's call is dropped if the widget is destroyed first.
void FindNavigator::focusSearchField()
{
    m_find.setWantsFocus(false);
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    QTimer::singleShot(0, this, guarded(this, [this] {
        m_query->field()->setFocus(Qt::OtherFocusReason);
        m_query->field()->selectAll();
    }));
}

// Selects the first match row, passing over file rows, and moves the focus to the list. With the
// rows file, match, match, the second one is selected. The rows are those left by the navigator's
// filter, so a match filtered out isn't picked. Returns false, changing nothing, when there is no
// match row.
bool FindNavigator::downFromQuery()
{
    const QList<FindRow> rows = m_find.rows(m_workspace.viewState().navigatorFilter());
    for (const FindRow &row : rows) {
        if (row.isFile())
            continue;
        // Set before the selection, so whatever follows the selection change finds the flag
        // already up.
        m_results->setKeyboardMove(true);
        m_find.setSelection(m_find.rowID(row));
        m_results->list()->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

// Takes the Down key from the query field when there is a match to go to. Otherwise the key goes
// on to the field as usual.
bool FindNavigator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_query->field() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is masked out because macOS sets it for the arrow keys too.
        // downFromQuery() stands last in the condition because it moves the selection and the
        // focus, which must not happen for other keys or with a modifier held.
        if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && downFromQuery())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
