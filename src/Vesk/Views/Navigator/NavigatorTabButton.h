#pragma once

#include "Keys/NavigatorTab.h"

#include <QAbstractButton>
#include <QColor>

namespace vesk {

// One tab of the navigator's tab bar: its symbol in a 30 × 26 frame, the
// filled symbol in white on the accent capsule while selected.
class NavigatorTabButton : public QAbstractButton {
    Q_OBJECT
public:
    NavigatorTabButton(NavigatorTab tab, QWidget *parent = nullptr);

    NavigatorTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Orange while not selected, for the Debugger tab while R is paused.
    void setAlerting(bool alerting);
    // The symbol and its colour as drawn now.
    QString symbolName() const;
    QColor symbolColor() const;

    QSize sizeHint() const override { return {30, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NavigatorTab m_tab;
    bool m_selected = false;
    bool m_alerting = false;
};

} // namespace vesk
