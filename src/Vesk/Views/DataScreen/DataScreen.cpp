/*
 * Builds the content of a data tab once and then keeps it in step with the model through signals.
 * The filter field and Reload pass the user's input to the model; the model's change signals come
 * back to the update methods, which read its current state afresh. An error swaps the body, grid
 * and inspector together, for a problem state, and clearing it brings the body back. Colours and
 * icons are fixed when paintInk() runs, so it has to run again when the palette changes.
 */
#include "Views/DataScreen/DataScreen.h"

#include "Agents/AgentHub.h"
#include "App/Workspace.h"
#include "App/WorkspaceHooks.h"
#include "Data/DataGridContainerView.h"
#include "Data/DataGridController.h"
#include "Data/DataGridModel.h"
#include "Data/DataTableView.h"
#include "Panes/DataDocument.h"
#include "Support/Symbols.h"
#include "Support/ColorContrast.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/DataScreen/ColumnInspectorView.h"
#include "Views/Divider.h"
#include "Views/PaneEmptyState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

// The document must not be null, since its model is read here. Widgets come first, then the
// connections, then a first run of the update methods, because the signals report only later
// changes.
DataScreen::DataScreen(Workspace &workspace, std::shared_ptr<DataDocument> document, QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_document(std::move(document))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *toolbar = new QHBoxLayout();
    toolbar->setContentsMargins(12, 8, 12, 8);
    toolbar->setSpacing(10);
    auto *heading = new QVBoxLayout();
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(1);
    m_title = new QLabel(this);
    // Plain text keeps a title that contains markup from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(SystemFonts::system(13, QFont::DemiBold));
    heading->addWidget(m_title);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setFont(SystemFonts::system(11));
    heading->addWidget(m_summary);
    toolbar->addLayout(heading);
    toolbar->addStretch(1);
    // The field shares the spare width with the stretch before it, but stays between 120 and
    // filterWidth, 220.
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("Filter rows"));
    m_filter->setMaximumWidth(filterWidth);
    m_filter->setMinimumWidth(120);
    m_filter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_filter->setAccessibleName(QStringLiteral("Filter rows"));
    toolbar->addWidget(m_filter, 1);
    m_describeSlot = new QHBoxLayout();
    m_describeSlot->setContentsMargins(0, 0, 0, 0);
    toolbar->addLayout(m_describeSlot);
    m_describe = new QToolButton(this);
    m_describe->setObjectName(QStringLiteral("describe"));
    m_describe->setText(QStringLiteral("Describe"));
    m_describe->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_describe->setAutoRaise(true);
    m_describe->setIconSize(QSize(13, 13));
    m_describe->setToolTip(QStringLiteral("Ask the Analyst to profile this data"));
    connect(m_describe, &QToolButton::clicked, this, [this] { m_workspace.agents().describe(m_document->expr()); });
    m_describeSlot->addWidget(m_describe);
    m_reload = new QToolButton(this);
    m_reload->setObjectName(QStringLiteral("reload"));
    m_reload->setAutoRaise(true);
    m_reload->setFixedSize(24, 24);
    m_reload->setIconSize(QSize(15, 15));
    m_reload->setToolTip(QStringLiteral("Reload"));
    m_reload->setAccessibleName(QStringLiteral("Reload"));
    toolbar->addWidget(m_reload);
    m_column->addLayout(toolbar);
    m_column->addWidget(new Divider(1, this));

    m_body = new QWidget(this);
    m_bodyRow = new QHBoxLayout(m_body);
    m_bodyRow->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->setSpacing(0);
    m_grid = new DataGridController(&m_document->model(), m_body);
    m_bodyRow->addWidget(m_grid->containerView(), 1);
    m_inspectorDivider = new Divider(1, m_body, Qt::Vertical);
    m_bodyRow->addWidget(m_inspectorDivider);
    m_inspectorArea = new QScrollArea(m_body);
    m_inspectorArea->setFixedWidth(inspectorWidth);
    m_inspectorArea->setFrameShape(QFrame::NoFrame);
    m_inspectorArea->setWidgetResizable(true);
    m_inspectorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the width left for the inspector the same whether or not
    // its content overflows.
    m_inspectorArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_bodyRow->addWidget(m_inspectorArea);
    m_inspectorDivider->hide();
    m_inspectorArea->hide();
    m_column->addWidget(m_body, 1);
    // Focus given to the screen lands in the table, so its keys work at once.
    setFocusProxy(m_grid->tableView());

    // One signal can feed several methods: errorChanged refreshes the summary and the content,
    // columnsChanged the summary and the inspector. Each method reads the model rather than the
    // signal's arguments, so a new source of change needs only a connection.
    DataGridModel &data = model();
    connect(m_document.get(), &DataDocument::titleChanged, this, &DataScreen::updateTitle);
    connect(&data, &DataGridModel::totalRowsChanged, this, &DataScreen::updateSummary);
    connect(&data, &DataGridModel::filteredRowsChanged, this, &DataScreen::updateSummary);
    connect(&data, &DataGridModel::columnsChanged, this, &DataScreen::updateSummary);
    connect(&data, &DataGridModel::waitingForChanged, this, &DataScreen::updateSummary);
    connect(&data, &DataGridModel::errorChanged, this, &DataScreen::updateSummary);
    connect(&data, &DataGridModel::hasLoadedChanged, this, &DataScreen::updateSummary);
    connect(&data, &DataGridModel::filterChanged, this, &DataScreen::updateFilter);
    connect(&data, &DataGridModel::errorChanged, this, &DataScreen::updateContent);
    connect(&data, &DataGridModel::selectedColumnChanged, this, &DataScreen::updateInspector);
    connect(&data, &DataGridModel::profilesChanged, this, &DataScreen::updateInspector);
    connect(&data, &DataGridModel::columnsChanged, this, &DataScreen::updateInspector);
    // When the model answers typing with filterChanged, updateFilter() finds the same text in the
    // field and returns, which ends the round trip.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) { model().setFilter(text); });
    connect(m_reload, &QToolButton::clicked, this, [this] { model().reload(); });

    updateTitle();
    updateSummary();
    updateFilter();
    // Also brings the inspector up to date, unless the model already holds an error.
    updateContent();
    paintInk();
}

DataGridModel &DataScreen::model() const
{
    return m_document->model();
}

DataGridController &DataScreen::grid() const
{
    return *m_grid;
}

// isVisibleTo(this) asks whether a widget would show if the screen did, so the answer holds in a
// tab that is not on screen. The body is checked too, because an error hides it without touching
// the inspector inside.
ColumnInspectorView *DataScreen::inspector() const
{
    return m_inspector && m_inspectorArea->isVisibleTo(this) && m_body->isVisibleTo(this) ? m_inspector.data() : nullptr;
}

PaneEmptyState *DataScreen::problemState() const
{
    return m_problem;
}

bool DataScreen::showsGrid() const
{
    return m_body->isVisibleTo(this);
}

// The filtered count appears only when it differs from the total, and the word "row" follows the
// total: 0 of 1 gives "0 of 1 row", 120 of 12,345 gives "120 of 12,345 rows" in an English locale.
QString DataScreen::summaryText(qint64 totalRows, qint64 filteredRows, qsizetype columns, const QLocale &locale)
{
    QString text;
    if (filteredRows != totalRows)
        text = locale.toString(qlonglong(filteredRows)) + QStringLiteral(" of ");
    // The words agree with their numbers: "1 row · 1 column".
    return text + locale.toString(qlonglong(totalRows)) + (totalRows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"))
           + QStringLiteral(" \u00B7 ") + QString::number(columns)
           + (columns == 1 ? QStringLiteral(" column") : QStringLiteral(" columns"));
}

void DataScreen::updateTitle()
{
    m_title->setText(m_document->title());
}

// An error outranks the counts. Otherwise the text joins up to two parts, the counts once data has
// loaded and what the model waits for, with the dot only between them; with neither part the label
// is empty.
void DataScreen::updateSummary()
{
    const DataGridModel &data = model();
    // The counts are of data R no longer shows: the state instead.
    if (data.error()) {
        m_summary->setText(QStringLiteral("Not available"));
        return;
    }
    QString text = data.hasLoaded() ? summaryText(data.totalRows(), data.filteredRows(), data.columns().size()) : QString();
    if (!data.waitingFor().isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) + data.waitingFor();
    m_summary->setText(text);
}

// Carries a filter set elsewhere into the field. Equal text is left alone, because setText() would
// move the cursor to the end while the user types.
void DataScreen::updateFilter()
{
    if (m_filter->text() == model().filter())
        return;
    // Without the blocker, setText() would emit textChanged and send the model its own filter
    // back.
    const QSignalBlocker blocker(m_filter);
    m_filter->setText(model().filter());
}

// Exactly one of the body and the problem state shows after this. The body is hidden rather than
// destroyed, so the grid outlives an error.
void DataScreen::updateContent()
{
    const std::optional<QString> &error = model().error();
    if (error) {
        // The message can change while the problem shows: a new state.
        delete m_problem;
        m_problem = new PaneEmptyState(QStringLiteral("tablecells.badge.ellipsis"), QStringLiteral("Can\u2019t show this data"),
                                       *error, {}, this);
        m_body->hide();
        m_column->addWidget(m_problem, 1);
        return;
    }
    // Deleting the widget clears the QPointer, so problemState() returns null again, and the
    // layout drops the widget by itself. With no problem showing, the pointer is null and the
    // delete does nothing.
    delete m_problem;
    m_body->show();
    updateInspector();
}

// The inspector needs both a selected column and a profile for it; a selection whose profile is
// not there yet shows nothing until profilesChanged calls this again.
void DataScreen::updateInspector()
{
    const DataGridModel &data = model();
    const std::optional<qint64> &selected = data.selectedColumn();
    const ColumnProfile *profile = selected ? data.profile(*selected) : nullptr;
    if (!profile) {
        m_inspectorDivider->hide();
        m_inspectorArea->hide();
        // The emptied page stays in the hidden scroll area until the next setWidget(). The cleared
        // QPointer makes the next profile build a new view.
        delete m_inspector;
        return;
    }
    // Profiles are compared by value, so a signal that leaves this column's profile as it was does
    // not rebuild the view.
    if (!m_inspector || m_inspector->profile() != *profile) {
        auto *page = new QWidget();
        auto *padding = new QVBoxLayout(page);
        padding->setContentsMargins(inspectorPadding, inspectorPadding, inspectorPadding, inspectorPadding);
        m_inspector = new ColumnInspectorView(*profile, page);
        padding->addWidget(m_inspector);
        // Read before setWidget(), which deletes the old page and sets the scroll bars back to
        // zero.
        const int scrolled = m_inspectorArea->verticalScrollBar() ? m_inspectorArea->verticalScrollBar()->value() : 0;
        // The position is kept only when the same column gets a new profile; another column starts
        // at the top. The column number lives as a property on the area, since the page is
        // replaced each time.
        const bool sameColumn = m_inspectorArea->widget() && m_inspectorArea->property("column") == QVariant(qlonglong(*selected));
        m_inspectorArea->setWidget(page);
        m_inspectorArea->setProperty("column", qlonglong(*selected));
        if (sameColumn)
            m_inspectorArea->verticalScrollBar()->setValue(scrolled);
    }
    m_inspectorDivider->show();
    m_inspectorArea->show();
}

void DataScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive while the constructor still runs. The reload button is the last
    // widget made of those paintInk() touches, so once it exists the others do too.
    if (event->type() == QEvent::PaletteChange && m_reload)
        paintInk();
}

// Icons and the style sheet hold fixed colours, not references to the palette, so all of them are
// made anew here.
void DataScreen::paintInk()
{
    m_reload->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), SystemColors::label(palette()), 15));
    if (m_describe)
        m_describe->setIcon(Symbols::icon(QStringLiteral("chart.bar.xaxis"), SystemColors::label(palette()), 13));
    WidgetInk::setTextColor(m_title, SystemColors::label(palette()));
    WidgetInk::setTextColor(m_summary, SystemColors::secondaryLabel(palette()));
    // The style's frame of a field is the window's colour darkened, which
    // all but vanishes on the dark window: a border that stands out 3 : 1.
    const QPalette &pal = palette();
    const QColor border = ColorContrast::readable(SystemColors::tertiaryLabel(pal), pal.color(QPalette::Window), 3.0);
    // The three-argument arg() fills all places in one pass. name() gives #rrggbb, so any alpha in
    // these colours is dropped.
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 5px; padding: 2px 6px; "
                                           "background: %2; }"
                                           "QLineEdit:focus { border-color: %3; }")
                                .arg(border.name(), pal.color(QPalette::Base).name(), SystemColors::accent(pal).name()));
}

void DataScreen::install(WorkspaceHooks &hooks)
{
    hooks.makeDataScreen = [](Workspace &workspace, const std::shared_ptr<DataDocument> &document,
                              QWidget *parent) -> QWidget * {
        // The constructor reads the document at once, so a null one must stop here.
        if (!document)
            return nullptr;
        return new DataScreen(workspace, document, parent);
    };
}

} // namespace vesk
