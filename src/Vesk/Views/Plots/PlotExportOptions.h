#pragma once

#include <QLocale>
#include <QObject>
#include <QSizeF>
#include <QString>

namespace vesk {

class Preferences;

// The choices of one export: the size in inches as the user edits it and
// the resolution for PNG files. The texts read back forgivingly: nothing
// the user types fails an export. Setting a value equal to the current one
// notifies nobody.
class PlotExportOptions : public QObject {
    Q_OBJECT
public:
    static constexpr int resolutions[] = {72, 144, 300, 600};

    PlotExportOptions(QSizeF points, const Preferences &preferences, QObject *parent = nullptr);

    const QString &width() const { return m_width; }
    const QString &height() const { return m_height; }
    int dpi() const { return m_dpi; }
    void setWidth(const QString &text);
    void setHeight(const QString &text);
    void setDpi(int dpi);

    // The export's size in points from the two texts.
    QSizeF points() const;
    // "W × H px" at the resolution.
    QString pixels() const;

    // A length in points as inches, 0 to 2 decimals, in `locale`.
    static QString inches(double points, const QLocale &locale = QLocale::system());
    // An inch text as points: 504 when it reads as no number, 72 at 1 inch
    // or less, at most 3600.
    static double pointsOf(const QString &text, const QLocale &locale = QLocale::system());

signals:
    void widthChanged();
    void heightChanged();
    void dpiChanged();

private:
    QString m_width;
    QString m_height;
    int m_dpi = 144;
};

} // namespace vesk
