#pragma once

#include <QFrame>

namespace vesk {

// The rounded, faintly tinted box behind code and printed output on a hover
// card: the label colour at 5 %, corners of 8, its content 8 inside.
class CodeBox : public QFrame {
    Q_OBJECT

public:
    explicit CodeBox(QWidget *content, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vesk
