#pragma once

#include <QAbstractButton>

namespace vesk {

// One next step of an empty pane: its symbol, its title on one line (R code
// in the monospaced font) and an arrow, on a faint rounded row.
class PaneSuggestionButton : public QAbstractButton {
    Q_OBJECT
public:
    PaneSuggestionButton(const QString &title, const QString &symbol, bool code, QWidget *parent = nullptr);

    bool isCode() const { return m_code; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    bool m_code;
    bool m_hovered = false;
};

} // namespace vesk
