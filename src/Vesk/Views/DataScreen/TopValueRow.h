#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class ElidedLabel;
class ShareBar;

// One of a column's most frequent values: the value (or "Empty string",
// or the other values' label), its count and share, and a share bar.
class TopValueRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int percentWidth = 42;

    TopValueRow(const QString &label, qint64 count, qint64 total, bool isOther, QWidget *parent = nullptr);

    ElidedLabel *valueLabel() const { return m_value; }
    QLabel *countLabel() const { return m_count; }
    QLabel *percentLabel() const { return m_percent; }
    ShareBar *shareBar() const { return m_bar; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void paintInk();

    bool m_secondaryValue;
    ElidedLabel *m_value = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_percent = nullptr;
    ShareBar *m_bar = nullptr;
};

} // namespace vesk
