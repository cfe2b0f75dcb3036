/*
 * Builds the whole panel once, in the constructor, from a copy of the profile. addSection() adds a
 * box and addRow() fills it with labelled values; sections without data are left out. Colours are
 * kept apart from the building: labels are gathered in m_secondary and separators are given a
 * common object name, and paintInk() colours them at the end of construction and after each
 * palette change. Anything added without being gathered or named that way misses its colour.
 */
#include "Views/DataScreen/ColumnInspectorView.h"

#include "Data/ColumnInspector.h"
#include "Data/DataFormat.h"
#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/DataScreen/HistogramChart.h"
#include "Views/DataScreen/TopValueRow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int groupPadding = 10;
constexpr int rowHeight = 24;

// The rounded box of one section's rows, as a grouped form draws it.
class FormGroup : public QWidget {
public:
    explicit FormGroup(QWidget *parent) : QWidget(parent)
    {
        auto *rows = new QVBoxLayout(this);
        rows->setContentsMargins(groupPadding, 4, groupPadding, 4);
        rows->setSpacing(0);
    }
    // The cast holds because the constructor installs a QVBoxLayout; the box must keep that
    // layout.
    QVBoxLayout *rows() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColors::separator(palette()), 1));
        painter.setBrush(SystemColors::controlBackground(palette()));
        // Half a point inwards, so that the one-point outline is not cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The name in the panel's width, on at most two lines, cut in the middle.
QString fittedName(const QString &name, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    // Only a name with a space can wrap at a word, so others get one line's width. For two lines,
    // four average characters are held back for room lost at the break: with a width of 232 and
    // characters 7 wide, 464 - 28 = 436.
    const int lines = name.contains(u' ') ? 2 : 1;
    return metrics.elidedText(name, Qt::ElideMiddle, width * lines - (lines - 1) * metrics.averageCharWidth() * 4);
}

} // namespace

ColumnInspectorView::ColumnInspectorView(const ColumnProfile &profile, QWidget *parent)
    : QWidget(parent), m_profile(profile)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);

    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(SystemFonts::system(15, QFont::DemiBold));
    m_name->setWordWrap(true);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Measured after setFont(), since the cut depends on the label's final font. The tool tip
    // keeps the full name.
    m_name->setText(fittedName(profile.name, m_name->fontMetrics(), 232));
    m_name->setToolTip(profile.name);
    m_column->addWidget(m_name);
    auto *kind = new QLabel(ColumnInspector::kindName(profile), this);
    kind->setTextFormat(Qt::PlainText);
    kind->setFont(SystemFonts::system(12));
    m_secondary.append(kind);
    m_column->addWidget(kind);
    m_column->addSpacing(4);

    // Without a title there is no header, but sectionTitles() still gets an empty entry for this
    // box.
    QWidget *overview = addSection(QString());
    addRow(overview, QStringLiteral("Values"), DataFormat::count(profile.n));
    addRow(overview, QStringLiteral("Missing"), ColumnInspector::missingText(profile));
    // An absent count leaves the row out, rather than showing a zero.
    if (profile.unique)
        addRow(overview, QStringLiteral("Unique"), DataFormat::count(*profile.unique));

    const QList<ColumnInspector::Statistic> statistics = ColumnInspector::statistics(profile);
    if (!statistics.isEmpty()) {
        QWidget *group = addSection(ColumnInspector::statisticsTitle(profile));
        for (const ColumnInspector::Statistic &statistic : statistics)
            addRow(group, statistic.label, statistic.value);
    }

    const std::optional<ColumnInspector::Range> range = ColumnInspector::histogramRange(profile);
    // The chart needs both bars and a range. Otherwise m_histogram stays null, so callers of
    // histogram() must allow for that.
    if (!profile.histogram.isEmpty() && range) {
        // addSection() returns a plain QWidget because FormGroup is local to this source and the
        // header cannot name it. What it returns is always a FormGroup, so the cast holds.
        auto *group = static_cast<FormGroup *>(addSection(QStringLiteral("Distribution")));
        group->rows()->setContentsMargins(groupPadding - 2, 6 + 4, groupPadding, 6 + 4);
        m_histogram = new HistogramChart(profile.histogram, *range, group);
        group->rows()->addWidget(m_histogram);
    }

    if (!profile.top.isEmpty()) {
        auto *group = static_cast<FormGroup *>(addSection(QStringLiteral("Most frequent")));
        group->rows()->setContentsMargins(groupPadding, 6, groupPadding, 6);
        group->rows()->setSpacing(6);
        for (const TopValue &top : profile.top)
            group->rows()->addWidget(new TopValueRow(top.value, top.count, profile.n, false, group));
        // The remaining values share one last row, marked by the flag `true`, and are set against
        // the same profile.n as the rows above.
        if (const std::optional<ColumnInspector::OtherValues> other = ColumnInspector::otherValues(profile))
            group->rows()->addWidget(new TopValueRow(other->label, other->count, profile.n, true, group));
    }

    if (const std::optional<QString> note = ColumnInspector::note(profile)) {
        // The note has no header or box, yet counts as a section with an empty title.
        m_sections.append(QString());
        auto *label = new QLabel(*note, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(SystemFonts::system(12));
        label->setObjectName(QStringLiteral("note"));
        m_secondary.append(label);
        m_column->addSpacing(4);
        m_column->addWidget(label);
    }
    // Takes up spare height, so the sections stay together at the top.
    m_column->addStretch(1);
    // Comes last, because it colours only the labels and separators that exist by now.
    paintInk();
}

QWidget *ColumnInspectorView::addSection(const QString &title)
{
    if (!title.isEmpty()) {
        m_column->addSpacing(6);
        auto *header = new QLabel(title, this);
        header->setTextFormat(Qt::PlainText);
        header->setFont(SystemFonts::system(11, QFont::DemiBold));
        m_secondary.append(header);
        m_column->addWidget(header);
    }
    // Recorded with or without a title, so the list keeps one entry for each box, in the order
    // shown.
    m_sections.append(title);
    auto *group = new FormGroup(this);
    m_column->addWidget(group);
    return group;
}

// `group` must come from addSection(), as it is cast to FormGroup unchecked.
void ColumnInspectorView::addRow(QWidget *group, const QString &label, const QString &value)
{
    auto *rows = static_cast<FormGroup *>(group)->rows();
    // A separator goes above each row but the first, so three rows have two separators and none at
    // the box's edges.
    if (rows->count() > 0) {
        auto *line = new QWidget(group);
        line->setFixedHeight(1);
        // A plain QWidget paints no background of its own; with this it fills itself with the
        // Window colour that paintInk() sets.
        line->setAutoFillBackground(true);
        // paintInk() finds the separators by this name, so the two must change together.
        line->setObjectName(QStringLiteral("separator"));
        rows->addWidget(line);
    }
    auto *row = new QWidget(group);
    row->setMinimumHeight(rowHeight);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(SystemFonts::system(12));
    line->addWidget(name);
    line->addStretch(1);
    auto *shown = new QLabel(value, row);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(SystemFonts::monospaced(12));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(shown);
    rows->addWidget(row);
    // The label is kept, not the text, so rowValue() reads what is on show. The labels are
    // children of this view and live as long as it does.
    m_rows.append({label, shown});
}

QString ColumnInspectorView::rowValue(const QString &label) const
{
    // Rows are searched in the order they were added, so if two share a label the earlier one
    // wins, and the overview's rows come before the statistics.
    for (const auto &[name, value] : m_rows) {
        if (name == label)
            return value->text();
    }
    return QString();
}

void ColumnInspectorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can arrive before the constructor has made m_name, which paintInk() uses.
    if (event->type() == QEvent::PaletteChange && m_name)
        paintInk();
}

void ColumnInspectorView::paintInk()
{
    WidgetInk::setTextColor(m_name, SystemColors::label(palette()));
    for (QLabel *label : std::as_const(m_secondary))
        WidgetInk::setTextColor(label, SystemColors::secondaryLabel(palette()));
    // findChildren() searches all levels, which matters because the separators are children of the
    // boxes, not of this view.
    for (QWidget *line : findChildren<QWidget *>(QStringLiteral("separator"))) {
        // Starts from the line's own palette so that only the Window role changes. Setting it
        // notifies the line, not this view, so changeEvent() is not entered again.
        QPalette colors = line->palette();
        colors.setColor(QPalette::Window, SystemColors::separator(palette()));
        line->setPalette(colors);
    }
}

} // namespace vesk
