#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vesk {

// A text field on a faint capsule: a leading symbol, the line edit and,
// while there is text, a clear button that empties the field as an edit
// would (it emits textEdited with no text). The Find tab's fields, the
// navigator's filter and the History and Packages filters.
class SearchField : public QWidget {
    Q_OBJECT
public:
    // What differs between the fields. Sizes in points: the leading symbol,
    // the width it stands in, and the clear button's symbol.
    struct Look {
        qreal symbol = 11;
        int symbolWidth = 14;
        int clear = 12;
        // An accent ring while the field has the focus.
        bool focusRing = true;
    };

    SearchField(const QString &symbol, const QString &prompt, QWidget *parent = nullptr);
    SearchField(const QString &symbol, const QString &prompt, Look look, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintIcons();

    QString m_symbol;
    Look m_look;
    QLabel *m_icon = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
};

} // namespace vesk
