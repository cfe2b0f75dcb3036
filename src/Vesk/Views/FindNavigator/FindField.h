#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vesk {

// A capsule text field of the Find tab: a leading symbol, the line edit and,
// while there is text, a clear button.
class FindField : public QWidget {
    Q_OBJECT
public:
    FindField(const QString &symbol, const QString &prompt, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintIcons();

    QString m_symbol;
    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
};

} // namespace vesk
