#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vesk {

class PlotExportOptions;

// The save panel's rows for an export: the size in inches and, for PNG
// only, the resolution with the size in pixels it gives. Edits change the
// options in place.
class PlotExportAccessory : public QWidget {
    Q_OBJECT
public:
    PlotExportAccessory(PlotExportOptions &options, const QString &format, QWidget *parent = nullptr);

    QLineEdit *widthField() const { return m_width; }
    QLineEdit *heightField() const { return m_height; }
    // Null unless the format is "png".
    QComboBox *resolution() const { return m_resolution; }
    QLabel *pixels() const { return m_pixels; }

private:
    QLineEdit *field(const QString &text, const QString &label);

    PlotExportOptions &m_options;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_height = nullptr;
    QComboBox *m_resolution = nullptr;
    QLabel *m_pixels = nullptr;
};

} // namespace vesk
