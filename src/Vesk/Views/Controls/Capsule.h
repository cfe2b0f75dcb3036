#pragma once

#include <QWidget>

class QHBoxLayout;

namespace vesk {

// A row of small controls on a painted capsule, sized to its contents. The
// faint look tints the pane under it with the text colour (the plots'
// pager and actions, the help and viewer headers); the floating look is a
// nearly opaque capsule of the window colour with a hairline border, for
// the bars that float over a script's bottom edge.
class Capsule : public QWidget {
    Q_OBJECT
public:
    enum class Look { faint, floating };

    explicit Capsule(QWidget *parent = nullptr, Look look = Look::faint);

    // Margins 8, 4, 8, 4 and spacing 2 until the owner sets its own.
    QHBoxLayout *row() const { return m_row; }
    // Centred in the row's height.
    void add(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QHBoxLayout *m_row = nullptr;
};

} // namespace vesk
