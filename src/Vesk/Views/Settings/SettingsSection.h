#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace vesk {

class Note;

// The box of one titled section of a settings form: its rows stacked in a
// rounded panel, a hairline between neighbours.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(QWidget *parent = nullptr);

    // A row with `label` on the leading side and `control` on the trailing
    // side; returns the row.
    QWidget *addRow(const QString &label, QWidget *control);
    // A row that `content` fills.
    QWidget *addRow(QWidget *content);
    Note *addNote(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_rows;
};

} // namespace vesk
