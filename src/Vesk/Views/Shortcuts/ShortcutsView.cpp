/*
 * Lists keyboard shortcuts in titled boxes and narrows them to a search text. The table from
 * groups() is built once, and the constructor makes widgets for all of it, recording each section
 * and row with its identifying texts. setQuery() then runs applyFilter(), which computes the
 * matching groups with filtered() and shows or hides the recorded widgets without rebuilding them.
 * m_shown holds the latest result, and noResultsText() and the message laid over the list depend
 * on it.
 */
#include "Views/Shortcuts/ShortcutsView.h"

#include "Keys/InspectorTab.h"
#include "Keys/KeyBindings.h"
#include "Keys/NavigatorTab.h"
#include "CharacterClasses.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Views/Shortcuts/KeyCap.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

namespace {

using C = KeyCommand;

// Caps follow the order of the commands, so that order must agree with the wording: "Next or
// previous tab" passes nextTab before previousTab.
Shortcut row(const QString &action, std::initializer_list<KeyCommand> commands)
{
    Shortcut shortcut{action, {}};
    for (KeyCommand command : commands)
        shortcut.keys += KeyBindings::keyCaps(command);
    return shortcut;
}

// The order here is the order on screen. Titles must differ between groups, and actions within a
// group, because applyFilter() finds widgets by these texts.
QList<ShortcutGroup> makeGroups()
{
    QList<Shortcut> view = {
        row("Command palette", {C::commandPalette}),
        row("Show assistant or navigator", {C::toggleSidebar}),
        row("Show or hide inspector", {C::toggleInspector}),
    };
    // The tab rows come from the tab lists themselves, so a tab added there appears here with its
    // title and command.
    for (NavigatorTab tab : NavigatorTabs::all())
        view.append(row(QStringLiteral("Show ") + NavigatorTabs::title(tab), {NavigatorTabs::command(tab)}));
    for (InspectorTab tab : InspectorTabs::all())
        view.append(row(QStringLiteral("Show ") + InspectorTabs::title(tab), {InspectorTabs::command(tab)}));
    view += {
        row("Focus editor", {C::focusEditor}),
        row("Focus console", {C::focusConsole}),
        row("Next or previous tab", {C::nextTab, C::previousTab}),
    };

    return {
        {"Run",
         {
             row("Run line or selection", {C::runLineOrSelection}),
             row("Run section or chunk", {C::runSection}),
             row("Run to cursor", {C::runToCursor}),
             row("Run all", {C::runAll}),
             row("Source or knit", {C::sourceOrKnit}),
             row("Interrupt R", {C::interruptR}),
             row("Restart R", {C::restartR}),
             row("Clear console", {C::clearConsole}),
         }},
        {"Editing",
         {
             row("Assignment arrow <-", {C::insertAssignment}),
             row("Pipe |>", {C::insertPipe}),
             row("Complete", {C::complete}),
             row("Comment or uncomment lines", {C::toggleComment}),
             row("Shift lines right or left", {C::shiftRight, C::shiftLeft}),
             row("Reindent lines", {C::reindentLines}),
             row("Insert chunk", {C::insertChunk}),
             row("Go to line", {C::goToLine}),
             row("Write or change code with the assistant", {C::inlineAssist}),
         }},
        {"Console",
         {
             row("Run the input", {C::submitInput}),
             row("New line", {C::newLine}),
             row("Previous or next command", {C::historyPrevious, C::historyNext}),
         }},
        {"Find",
         {
             row("Find", {C::find}),
             row("Find and replace", {C::findAndReplace}),
             row("Find next or previous", {C::findNext, C::findPrevious}),
             row("Use selection for find", {C::useSelectionForFind}),
             row("Find in files", {C::findInFiles}),
             row("Find and replace in files", {C::findAndReplaceInFiles}),
         }},
        {"View", view},
        {"Debugger",
         {
             row("Next line", {C::debugNext}),
             row("Step into", {C::debugStepInto}),
             row("Finish function", {C::debugFinish}),
             row("Continue", {C::debugContinue}),
             row("Stop debugging", {C::debugStop}),
         }},
        {"Assistant", {row("Ask the analyst", {C::askAnalyst})}},
        {"Files and windows",
         {
             row("New script", {C::newScript}),
             row("New window", {C::newWindow}),
             row("Open", {C::open}),
             row("Open folder", {C::openFolder}),
             row("Save", {C::save}),
             row("Save as", {C::saveAs}),
             row("Save all", {C::saveAll}),
             row("Close tab", {C::closeTab}),
             row("Close window", {C::closeWindow}),
             row("Settings", {C::settings}),
         }},
    };
}

// Spaces and tabs, not line breaks.
QString trimmedOfBlanks(const QString &text)
{
    return CharacterClasses::trimmedHorizontally(text).toString();
}

QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPointSizeF(SystemFonts::qtPointSize(points));
    font.setWeight(weight);
    return font;
}

// The rounded box of one section, with hairlines between its shown rows.
class SectionBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // The half-pixel inset keeps the one-pixel outline inside the widget and on whole pixels.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, palette().color(QPalette::Base));
        QColor line = SystemColors::label(palette());
        line.setAlphaF(0.1f);
        painter.setPen(QPen(line, 1));
        painter.drawPath(path);
        // The separators are straight horizontal lines, which stay crisp without smoothing.
        painter.setRenderHint(QPainter::Antialiasing, false);
        bool first = true;
        for (const QObject *child : children()) {
            const auto *row = qobject_cast<const QWidget *>(child);
            // The children also include the box's layout, which is no widget and gives null here.
            // isHidden() tests the row's own state, whether or not its parents are on screen.
            if (!row || row->isHidden())
                continue;
            // The line lies on the top edge of each shown row but the first, so hiding the top row
            // leaves no stray line above the next one.
            if (!first)
                painter.drawLine(QPointF(12, row->y()), QPointF(width() - 12, row->y()));
            first = false;
        }
    }
};

} // namespace

const QList<ShortcutGroup> &ShortcutsView::groups()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the key caps are those read at that moment.
    static const QList<ShortcutGroup> table = makeGroups();
    return table;
}

QList<ShortcutGroup> ShortcutsView::filtered(const QList<ShortcutGroup> &groups, const QString &query)
{
    // Blanks are removed at the ends only: " go to " finds "Go to line", but two blanks between
    // the words do not.
    const QString q = trimmedOfBlanks(query);
    // An empty or blank query means no filter, so the groups come back unchanged.
    if (q.isEmpty())
        return groups;
    const auto holds = [&q](const QString &text) { return text.contains(q, Qt::CaseInsensitive); };
    QList<ShortcutGroup> result;
    for (const ShortcutGroup &group : groups) {
        // A match in the title keeps the whole group. The query "run" keeps all of "Run", even
        // "Interrupt R", and from "Console" it keeps "Run the input".
        if (holds(group.title)) {
            result.append(group);
            continue;
        }
        ShortcutGroup kept{group.title, {}};
        for (const Shortcut &shortcut : group.items) {
            // Each cap is searched by itself, so a query cannot match across two caps.
            if (holds(shortcut.action) || std::any_of(shortcut.keys.cbegin(), shortcut.keys.cend(), holds))
                kept.items.append(shortcut);
        }
        // A group left without rows is dropped, so an empty result means that nothing matched.
        if (!kept.items.isEmpty())
            result.append(kept);
    }
    return result;
}

ShortcutsView::ShortcutsView(QWidget *parent) : QWidget(parent)
{
    // Made without a parent, since setWidget() below passes it to the scroll area.
    auto *content = new QWidget;
    content->setBackgroundRole(QPalette::Window);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(0);

    const QFont titleFont = systemFont(11, QFont::DemiBold);
    const QFont rowFont = systemFont(13);
    for (const ShortcutGroup &group : groups()) {
        auto *section = new QWidget(content);
        // Extra height goes below the last section, never inside one.
        section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto *sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 18);
        sectionLayout->setSpacing(6);
        auto *title = new QLabel(group.title, section);
        title->setFont(titleFont);
        // Labels in this list are recoloured by colourSecondaryLabels(), at the end of the
        // constructor and after a palette change.
        m_secondaryLabels.append(title);
        title->setContentsMargins(10, 0, 0, 0);
        sectionLayout->addWidget(title);

        auto *box = new SectionBox(section);
        auto *rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 2, 0, 2);
        rows->setSpacing(0);
        for (const Shortcut &shortcut : group.items) {
            auto *line = new QWidget(box);
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(12, 7, 12, 7);
            lineLayout->setSpacing(4);
            auto *action = new QLabel(shortcut.action, line);
            action->setFont(rowFont);
            // Shows the text literally; actions such as "Assignment arrow <-" contain characters
            // that also occur in markup.
            action->setTextFormat(Qt::PlainText);
            lineLayout->addWidget(action, 1);
            for (const QString &keys : shortcut.keys)
                lineLayout->addWidget(new KeyCap(keys, line), 0, Qt::AlignVCenter);
            rows->addWidget(line);
            // The group title is stored too, because an action identifies a row only within its
            // group.
            m_rows.append({group.title, shortcut.action, line});
        }
        sectionLayout->addWidget(box);
        form->addWidget(section);
        m_sections.append({group.title, section});
    }
    form->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_noResults = new QWidget(this);
    // The message lies over the scroll area; clicks and wheel movements pass through it to what is
    // beneath.
    m_noResults->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *note = new QVBoxLayout(m_noResults);
    note->addStretch(1);
    m_noResultsTitle = new QLabel(m_noResults);
    m_noResultsTitle->setFont(systemFont(20, QFont::Bold));
    m_noResultsTitle->setAlignment(Qt::AlignCenter);
    // This label repeats what the user typed, and any markup in it must appear as typed.
    m_noResultsTitle->setTextFormat(Qt::PlainText);
    m_noResultsTitle->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral("Check the spelling or try a new search."), m_noResults);
    hint->setFont(systemFont(13));
    hint->setAlignment(Qt::AlignCenter);
    m_secondaryLabels.append(hint);
    note->addWidget(m_noResultsTitle);
    note->addWidget(hint);
    note->addStretch(1);
    m_noResults->hide();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Both widgets share one grid cell and so the same area; the message was created later and
    // therefore lies on top.
    layout->addWidget(m_scroll, 0, 0);
    layout->addWidget(m_noResults, 0, 0);

    // Set to the full table so that noResultsText() is empty before the first query. An initial
    // empty query equals m_query, and setQuery() then returns early without filtering.
    m_shown = groups();
    colourSecondaryLabels();
}

void ShortcutsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The secondary colour is made from the palette: a switch of the
    // appearance makes it anew.
    if (event->type() == QEvent::PaletteChange)
        colourSecondaryLabels();
}

void ShortcutsView::colourSecondaryLabels()
{
    const QColor colour = SystemColors::secondaryLabel(palette());
    for (QLabel *label : std::as_const(m_secondaryLabels)) {
        QPalette labelPalette = label->palette();
        // WindowText is the role a label draws its text with; the rest of the label's palette is
        // kept. Setting it sends a palette event to the label and not to this view, so
        // changeEvent() does not call itself again.
        labelPalette.setColor(QPalette::WindowText, colour);
        label->setPalette(labelPalette);
    }
}

void ShortcutsView::setQuery(const QString &query)
{
    // Stops an unchanged query from filtering and signalling again, which also ends a loop when a
    // search field and this view update each other.
    if (query == m_query)
        return;
    m_query = query;
    // The filter runs before the signal, so a receiver that asks for noResultsText() gets the
    // answer for the new query. The signal carries the text as typed, with its outer blanks.
    applyFilter();
    emit queryChanged(query);
}

QString ShortcutsView::noResultsText() const
{
    if (!m_shown.isEmpty())
        return {};
    // Quotes the trimmed query, the text that was really searched for: " xyz " is shown as xyz
    // between curly quotes.
    return QStringLiteral("No Results for \u201C") + trimmedOfBlanks(m_query) + u'\u201D';
}

void ShortcutsView::applyFilter()
{
    // Filtering starts from the full table each time, not from the last result, so shortening the
    // query brings rows back.
    m_shown = filtered(groups(), m_query);
    for (const Section &section : std::as_const(m_sections)) {
        const bool shown = std::any_of(m_shown.cbegin(), m_shown.cend(),
                                       [&](const ShortcutGroup &g) { return g.title == section.title; });
        section.widget->setVisible(shown);
    }
    for (const Row &row : std::as_const(m_rows)) {
        const auto group = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                        [&](const ShortcutGroup &g) { return g.title == row.group; });
        // The group must be found before its items are read, since the end iterator may not be
        // dereferenced. Rows of a dropped group are hidden along with their section.
        const bool shown = group != m_shown.cend()
                           && std::any_of(group->items.cbegin(), group->items.cend(),
                                          [&](const Shortcut &s) { return s.action == row.action; });
        row.widget->setVisible(shown);
    }
    // Must follow the update of m_shown, which decides whether there is any text; the label is
    // emptied when something matched.
    m_noResultsTitle->setText(noResultsText());
    m_noResults->setVisible(m_shown.isEmpty());
}

} // namespace vesk
