#pragma once

#include <QWidget>

namespace vesk {

// A value's share of its column: a 4-point track with a fill from its
// leading edge, the accent colour or, muted, the tertiary text colour.
class ShareBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 4;

    ShareBar(double fraction, bool muted, QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    // The fill's length on the track as it is now.
    double fillWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
    bool m_muted;
};

} // namespace vesk
