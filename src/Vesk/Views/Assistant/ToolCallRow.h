#pragma once

#include "Agents/AgentToolCall.h"
#include "Views/Assistant/ToolCallSummary.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class BusySpinner;
class CodeBlock;
class PlotThumbnail;
class SymbolView;
class Workspace;

// One tool call of the agent in the transcript: a symbol and a line that
// say what it did, a spinner while it runs, red when it failed, and a
// chevron. A click opens the call's input and result; calls that ran R or
// looked at a plot show the plot they drew. The expansion belongs to the
// row, so it survives every update of the same call.
class ToolCallRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int resultMaximumHeight = 220;
    static constexpr int indent = 23;

    ToolCallRow(Workspace &workspace, const AgentToolCall &call, QWidget *parent = nullptr);

    const AgentToolCall &call() const { return m_call; }
    void setCall(const AgentToolCall &call);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

    QWidget *header() const { return m_header; }
    const QString &title() const { return m_title; }
    SymbolView *symbolView() const { return m_symbol; }
    bool showsSpinner() const;
    PlotThumbnail *thumbnail() const { return m_thumbnail; }
    QWidget *details() const { return m_details; }
    // The input section: code, JSON text, or neither.
    CodeBlock *inputCode() const { return m_inputCode; }
    QLabel *inputJson() const { return m_inputJson; }
    QScrollArea *resultBox() const { return m_resultBox; }
    QLabel *resultText() const { return m_resultText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshColors();
    void refreshInput();
    void elideTitle();
    void fitResult();

    Workspace &m_workspace;
    AgentToolCall m_call;
    bool m_expanded = false;
    QString m_title;
    QVBoxLayout *m_column;
    QWidget *m_header;
    SymbolView *m_symbol;
    QLabel *m_titleLabel;
    BusySpinner *m_spinner;
    SymbolView *m_chevron;
    QWidget *m_thumbnailRow;
    PlotThumbnail *m_thumbnail = nullptr;
    QWidget *m_details;
    QVBoxLayout *m_detailsColumn;
    std::optional<ToolCallSummary::Input> m_shownInput;
    CodeBlock *m_inputCode = nullptr;
    QLabel *m_inputJson = nullptr;
    QScrollArea *m_resultBox;
    QLabel *m_resultText;
};

} // namespace vesk
