#pragma once

#include <QPlainTextEdit>

namespace vesk {

// The editable code of a pending run request: as tall as its text between
// a minimum and a maximum height, scrolling beyond.
class ApprovalCodeField : public QPlainTextEdit {
    Q_OBJECT
public:
    ApprovalCodeField(int minimumHeight, int maximumHeight, QWidget *parent = nullptr);

    // The height the text asks for at the current width, frame included.
    int contentHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void widthChanged(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    int m_minimumHeight;
    int m_maximumHeight;
};

} // namespace vesk
