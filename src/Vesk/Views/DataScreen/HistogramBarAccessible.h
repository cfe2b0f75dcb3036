#pragma once

#include <QAccessibleInterface>
#include <QPointer>

namespace vesk {

class HistogramChart;

// One bar of a histogram for assistive technology: its bin's bounds as
// its name, its count as its value, its place on the screen.
class HistogramBarAccessible : public QAccessibleInterface {
public:
    HistogramBarAccessible(HistogramChart *chart, int bin);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override;

    int bin() const { return m_bin; }

private:
    QPointer<HistogramChart> m_chart;
    int m_bin;
};

} // namespace vesk
