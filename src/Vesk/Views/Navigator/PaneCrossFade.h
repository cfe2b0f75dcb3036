#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace vesk {

// A picture of the content a pane has just replaced, laid over the new
// content and faded out, so that the two cross-fade. It takes no input and
// removes itself when the fade ends.
class PaneCrossFade : public QWidget {
    Q_OBJECT
public:
    PaneCrossFade(const QPixmap &before, QWidget *over);

    static constexpr int durationMs = 220;

    // How much of the old picture still shows, 1 to 0.
    qreal opacity() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_before;
    QVariantAnimation m_fade;
};

} // namespace vesk
