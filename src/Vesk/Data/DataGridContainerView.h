#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class DataTableView;

// What a data grid shows: its table, and over it a centred message while
// the grid has no rows to show ("Loading…", "No rows", an error).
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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutMessage();
    void styleMessage();

    DataTableView *m_table = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace vesk
