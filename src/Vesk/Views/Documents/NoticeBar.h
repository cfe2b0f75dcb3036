#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vesk {

class ElidedLabel;

// A strip over the editor that tells the user something about the script
// or the window, with a symbol, its text (over up to three lines when the
// editor is narrow; the whole text is its tooltip) and small buttons.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    // The height of one line of text.
    static constexpr int barHeight = 30;
    using Ink = std::function<QColor(const QPalette &)>;

    NoticeBar(const QString &symbol, Ink ink, const QString &message, const QList<QString> &buttons,
              QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);
    QPushButton *button(int index) const { return m_buttons.value(index); }

signals:
    // The button of that index (in the order given) was pressed.
    void clicked(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ink m_ink;
    ElidedLabel *m_message = nullptr;
    QList<QPushButton *> m_buttons;
};

} // namespace vesk
