#pragma once

#include <QLabel>

namespace vesk {

// A caption under a setting: small secondary text that wraps onto as many
// lines as it needs and is never squeezed shorter.
class Note : public QLabel {
    Q_OBJECT
public:
    explicit Note(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vesk
