#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vesk {

// A number with buttons that step it down and up within a range: the
// value's text, then − and +. Only the buttons change the value; setValue
// does not signal.
class SettingsStepper : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;

    SettingsStepper(double minimum, double maximum, double step, Format format, QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);

    QToolButton *decrementButton() const { return m_down; }
    QToolButton *incrementButton() const { return m_up; }
    QString valueText() const;

signals:
    // A step the user took, with the new value.
    void valueEdited(double value);

private:
    void stepBy(int steps);
    void refresh();

    double m_minimum;
    double m_maximum;
    double m_step;
    Format m_format;
    double m_value;
    QLabel *m_text;
    QToolButton *m_down;
    QToolButton *m_up;
};

} // namespace vesk
