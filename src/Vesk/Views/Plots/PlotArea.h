#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>

namespace vesk {

// The plots pane's room for the selected page: its content (the card, the
// spinner, or the note of why R could not draw the page) fills it, the image keeps to the padding inside, and the
// room inside the padding is reported on every resize and when shown;
// leaving the screen is reported too.
class PlotArea : public QWidget {
    Q_OBJECT
public:
    static constexpr QMargins padding{14, 4, 14, 10};

    PlotArea(std::function<void(QSizeF)> report, std::function<void()> hidden, QWidget *parent = nullptr);

    // Owned from now on; the previous content is destroyed.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QSizeF room() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void place();

    std::function<void(QSizeF)> m_report;
    std::function<void()> m_hidden;
    QWidget *m_content = nullptr;
};

} // namespace vesk
