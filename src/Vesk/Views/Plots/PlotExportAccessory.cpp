/*
 * Builds the form rows of an export and ties them to an options object held by reference, which
 * must outlive the widget. Typing or picking a resolution calls the options' setters; for PNG,
 * their change signals then refresh the pixel text, which is computed by the options and not from
 * the fields. For other formats the constructor stops after the size row.
 */
#include "Views/Plots/PlotExportAccessory.h"

#include "Support/SystemColors.h"
#include "Support/SystemFonts.h"
#include "Support/WidgetInk.h"
#include "Views/Plots/PlotExportOptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace vesk {

namespace {

QLabel *secondary(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    WidgetInk::setTextColor(label, SystemColors::secondaryLabel(parent->palette()));
    return label;
}

} // namespace

PlotExportAccessory::PlotExportAccessory(PlotExportOptions &options, const QString &format, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setObjectName(QStringLiteral("plotExportAccessory"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 14, 0, 14);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Equal stretches on both sides keep the form centred.
    outer->addStretch(1);
    outer->addLayout(grid);
    outer->addStretch(1);

    grid->addWidget(new QLabel(QStringLiteral("Size:"), this), 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto *size = new QHBoxLayout;
    size->setSpacing(6);
    m_width = field(options.width(), QStringLiteral("Width in inches"));
    m_height = field(options.height(), QStringLiteral("Height in inches"));
    size->addWidget(m_width);
    size->addWidget(secondary(QStringLiteral("\u00D7"), this));
    size->addWidget(m_height);
    size->addWidget(secondary(QStringLiteral("inches"), this));
    grid->addLayout(size, 0, 1, Qt::AlignLeft);
    // textEdited fires for the user's typing but not for setText(), so text set by code does not
    // reach the options.
    connect(m_width, &QLineEdit::textEdited, &options, &PlotExportOptions::setWidth);
    connect(m_height, &QLineEdit::textEdited, &options, &PlotExportOptions::setHeight);

    if (format != QLatin1String("png"))
        return;
    grid->addWidget(new QLabel(QStringLiteral("Resolution:"), this), 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_resolution = new QComboBox(this);
    m_resolution->setAccessibleName(QStringLiteral("Resolution"));
    for (int dpi : PlotExportOptions::resolutions)
        m_resolution->addItem(QString::number(dpi) + QStringLiteral(" dpi"), dpi);
    // findData() gives -1 for a dpi that is not listed, and the first entry is then selected. The
    // change handler is connected further down, so this preselection writes nothing to the
    // options.
    m_resolution->setCurrentIndex(std::max(0, m_resolution->findData(options.dpi())));
    row->addWidget(m_resolution);
    m_pixels = secondary(options.pixels(), this);
    m_pixels->setObjectName(QStringLiteral("plotExportPixels"));
    m_pixels->setFont(SystemFonts::system(12));
    row->addWidget(m_pixels);
    grid->addLayout(row, 1, 1, Qt::AlignLeft);
    // The number comes from the item's data, so the " dpi" text is never parsed.
    connect(m_resolution, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_options.setDpi(m_resolution->itemData(index).toInt()); });
    const auto refresh = [this] { m_pixels->setText(m_options.pixels()); };
    // With this widget as the context, the connections end when it is destroyed, even if the
    // options live on.
    connect(&options, &PlotExportOptions::widthChanged, this, refresh);
    connect(&options, &PlotExportOptions::heightChanged, this, refresh);
    connect(&options, &PlotExportOptions::dpiChanged, this, refresh);
}

QLineEdit *PlotExportAccessory::field(const QString &text, const QString &label)
{
    auto *edit = new QLineEdit(text, this);
    edit->setFixedWidth(56);
    edit->setAlignment(Qt::AlignRight);
    // The visible caption covers both fields, so each needs a name of its own for screen readers.
    edit->setAccessibleName(label);
    edit->setToolTip(label);
    return edit;
}

} // namespace vesk
