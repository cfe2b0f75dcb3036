#pragma once

#include "Console/ConsoleModel.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace vesk {

class BusySpinner;
class CodeEditorController;
class CodeEditorView;
class Workspace;

// The head of a console cell: the prompt mark, the code in a read-only
// editor (or the cell's title in its place), and the cell's status at the
// right (who ran it, a spinner while it runs, how it ended when not by
// itself, "Interrupted", "R was terminated" or "R crashed", or how long it
// took, shown while the pointer is over the header).
class ConsoleCellHeader : public QWidget {
    Q_OBJECT
public:
    ConsoleCellHeader(Workspace &workspace, QWidget *parent = nullptr);
    ~ConsoleCellHeader() override;

    void setCell(const ConsoleModel::Cell &cell, qreal fontSize);

    // "250 ms", "1.00 s".
    static QString formatDuration(double seconds);

    bool isHovering() const { return m_hovering; }
    CodeEditorView *editor() const { return m_editor; }
    QLabel *title() const { return m_title; }
    QLabel *origin() const { return m_origin; }
    BusySpinner *spinner() const { return m_spinner; }
    // "Interrupted", "R was terminated", "R crashed"; hidden otherwise.
    QLabel *ending() const { return m_ending; }
    QLabel *duration() const { return m_duration; }
    // Whether the duration is drawn (it keeps its place when it is not).
    bool showsDuration() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateColors();
    void setHovering(bool hovering);

    Workspace &m_workspace;
    ConsoleModel::Cell m_cell;
    qreal m_fontSize = 0;
    bool m_hovering = false;
    std::unique_ptr<CodeEditorController> m_controller;
    QLabel *m_mark = nullptr;
    CodeEditorView *m_editor = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_origin = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_ending = nullptr;
    QLabel *m_duration = nullptr;
};

} // namespace vesk
