#pragma once

#include <QStackedWidget>

namespace vesk {

class ConsolePane;
class DocumentArea;
class EditorConsoleSplit;
class RMissingNotice;
class Workspace;

// The middle of a workspace window: while no R was found, the notice that
// says so; otherwise the document area over the console. Without an open
// tab, or a notice about the window's work, the console takes the whole
// height.
class MainArea : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int minTop = 160;
    static constexpr int minBottom = 110;

    explicit MainArea(Workspace &workspace, QWidget *parent = nullptr);

    RMissingNotice *notice() const { return m_notice; }
    EditorConsoleSplit *split() const { return m_split; }
    DocumentArea *documentArea() const { return m_documents; }
    ConsolePane *consolePane() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Workspace &m_workspace;
    RMissingNotice *m_notice = nullptr;
    EditorConsoleSplit *m_split = nullptr;
    DocumentArea *m_documents = nullptr;
};

} // namespace vesk
