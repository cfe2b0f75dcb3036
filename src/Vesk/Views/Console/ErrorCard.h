#pragma once

#include "R/RErrorInfo.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPushButton;
class QToolButton;

namespace vesk {

class ConsoleTextView;
class ElidedLabel;
class TracebackFrameButton;
class Workspace;

// An R error in the console: its title, its message (selectable), the
// traceback that unfolds with a frame per row, and the ways forward; Debug
// runs the cell's code again with R's debugger set to stop at the error.
// R wraps its errors' text at the console's width (cli's bullets too), so
// the message is given that width: the card is as wide as it is placed,
// and the console places it reaching `sideMargin` out on both sides.
class ErrorCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideMargin = 12;

    ErrorCard(Workspace &workspace, const RErrorInfo &info, const std::optional<QString> &code, qreal fontSize,
              QWidget *parent = nullptr);

    // "Syntax error", "Error in f(x)" or "Error".
    static QString title(const RErrorInfo &info);
    // "Traceback · 1 call", "Traceback · 3 calls".
    static QString tracebackLabel(qsizetype frames);
    // Whether the card offers Debug: only for code that ran and failed.
    static bool offersDebug(const RErrorInfo &info, const std::optional<QString> &code);

    bool showsTrace() const { return m_showTrace; }
    void setShowTrace(bool show);

    QString titleText() const;
    QString messageText() const;
    ConsoleTextView *messageView() const { return m_message; }
    QToolButton *traceToggle() const { return m_traceToggle; }
    QList<TracebackFrameButton *> frameButtons() const { return m_frames; }
    QPushButton *debugButton() const { return m_debug; }
    QPushButton *explainButton() const { return m_explain; }
    QPushButton *fixButton() const { return m_fix; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Workspace &m_workspace;
    RErrorInfo m_info;
    std::optional<QString> m_code;
    bool m_showTrace = false;
    ElidedLabel *m_title = nullptr;
    ConsoleTextView *m_message = nullptr;
    QToolButton *m_traceToggle = nullptr;
    QWidget *m_traceRows = nullptr;
    QList<TracebackFrameButton *> m_frames;
    QPushButton *m_debug = nullptr;
    QPushButton *m_explain = nullptr;
    QPushButton *m_fix = nullptr;
};

} // namespace vesk
