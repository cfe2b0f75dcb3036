#pragma once

#include <QWidget>

class QHBoxLayout;

namespace vesk {

// The row of controls at the top of an inspector pane (history, packages,
// help, viewer): 12 in from the pane's sides, 8 above what follows it, with
// `spacing` between its controls.
class PaneHeader : public QWidget {
    Q_OBJECT
public:
    explicit PaneHeader(int spacing, QWidget *parent = nullptr);

    QHBoxLayout *row() const { return m_row; }

private:
    QHBoxLayout *m_row = nullptr;
};

} // namespace vesk
