#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace vesk {

class DataTableView;

// What a data grid shows: its table, over it a centred message while the
// grid has no rows to show ("Loading…", "No rows", an error), and a passing
// note at its top (a copy that failed).
class DataGridContainerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int messageWidth = 420;
    static constexpr int messageDrop = 26;
    static constexpr int messageMargin = 24;
    static constexpr int messageLines = 6;

    explicit DataGridContainerView(QWidget *parent = nullptr);

    DataTableView *tableView() const { return m_table; }
    QLabel *messageLabel() const { return m_message; }
    // Empty hides the label.
    void setMessage(const QString &text);
    QString message() const;
    static constexpr int noteDurationMs = 4000;
    // Shown over the top of the table for a few seconds; the grid stays.
    void showNote(const QString &text);
    // The note's text while it shows, else empty.
    QString note() const;
    QLabel *noteLabel() const { return m_note; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutMessage();
    void styleMessage();
    void layoutNote();

    DataTableView *m_table = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_note = nullptr;
    QTimer m_noteTimer;
};

} // namespace vesk
