#pragma once

#include "Data/ColumnProfile.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class HistogramChart;

// The summary of one column beside the data grid: its name and kind, its
// counts, statistics or date range, a histogram and its most frequent
// values, in grouped sections. It lays out what ColumnInspector works out
// and keeps nothing else; a new profile means a new panel.
class ColumnInspectorView : public QWidget {
    Q_OBJECT
public:
    explicit ColumnInspectorView(const ColumnProfile &profile, QWidget *parent = nullptr);

    const ColumnProfile &profile() const { return m_profile; }
    // The titles of the sections shown, in order: "Range", "Distribution"…
    QStringList sectionTitles() const { return m_sections; }
    // The value shown in the row labelled `label`, empty without that row.
    QString rowValue(const QString &label) const;
    HistogramChart *histogram() const { return m_histogram; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *addSection(const QString &title);
    void addRow(QWidget *group, const QString &label, const QString &value);
    void paintInk();

    ColumnProfile m_profile;
    QVBoxLayout *m_column = nullptr;
    QStringList m_sections;
    QList<std::pair<QString, QLabel *>> m_rows;
    QList<QLabel *> m_secondary;
    QLabel *m_name = nullptr;
    HistogramChart *m_histogram = nullptr;
};

} // namespace vesk
