#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class Workspace;

// What the main area shows while no R was found: the problem, a way to
// the R project's download page for Linux and a new attempt.
class RMissingNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr QLatin1StringView downloadURL{"https://cloud.r-project.org/bin/linux/"};

    explicit RMissingNotice(Workspace &workspace, QWidget *parent = nullptr);

    QString problem() const;
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *tryAgainButton() const { return m_tryAgain; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    Workspace &m_workspace;
    QLabel *m_title = nullptr;
    QLabel *m_problem = nullptr;
    QPushButton *m_download = nullptr;
    QPushButton *m_tryAgain = nullptr;
};

} // namespace vesk
