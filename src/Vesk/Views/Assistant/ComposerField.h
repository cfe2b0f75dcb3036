#pragma once

#include <QPlainTextEdit>

namespace vesk {

// The composer's message field: one line high when empty, growing with its
// text to `maximumLines`. Return without Shift asks to send and is always
// consumed; Shift+Return is a new line. Every Return press but Alt+Return is
// the field's own, so the window's run commands on Ctrl+Return never fire
// from it, and Alt+Return stays free for the pane's approval shortcut.
class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int maximumLines = 8;

    explicit ComposerField(QWidget *parent = nullptr);

    // The placeholder, on one line: cut with an ellipsis to the field's
    // width.
    void setPrompt(const QString &prompt);

    // Lines of text shown without scrolling.
    int shownLines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void sendRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    void fitPrompt();
    int heightFor(int lines) const;

    QString m_prompt;
};

} // namespace vesk
