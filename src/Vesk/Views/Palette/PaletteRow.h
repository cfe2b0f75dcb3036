#pragma once

#include "Views/Palette/PaletteItem.h"

#include <QWidget>

namespace vesk {

// One row of the palette's list: the icon, the title with its subtitle
// under it, and the shortcut text at the right end; filled with the accent
// colour while highlighted. A click anywhere on it asks to run it.
class PaletteRow : public QWidget {
    Q_OBJECT
public:
    PaletteRow(const PaletteItem &item, int position, bool selected, QWidget *parent = nullptr);

    const PaletteItem &item() const { return m_item; }
    int position() const { return m_position; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool hasSubtitle() const;

    PaletteItem m_item;
    int m_position;
    bool m_selected;
    bool m_pressed = false;
    QFont m_titleFont;
    QFont m_smallFont;
};

} // namespace vesk
