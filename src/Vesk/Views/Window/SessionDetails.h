#pragma once

#include <QFrame>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class Workspace;

// The popover under the activity capsule: the R session's version, working
// directory and process, why R is not running when it could not start or
// stopped, four counts, the project actions with the recent
// projects, and Restart R, Interrupt and Clear Console. Every action closes
// the popover first and then does its one thing.
class SessionDetails : public QFrame {
    Q_OBJECT
public:
    static constexpr int detailsWidth = 300;

    SessionDetails(Workspace &workspace, std::function<void()> dismiss, QWidget *parent = nullptr);

    QString versionText() const;
    QLabel *versionLabel() const { return m_version; }
    QString workingDirectoryText() const;
    // "Process 1234", empty before R has reported.
    QString processText() const;
    // Why R is not running and what to do; empty while R starts or runs.
    QString problemText() const;
    // The counts by label, in order.
    QList<std::pair<QString, QString>> counts() const;
    // The project section's buttons, in order, and the session row's.
    QList<QPushButton *> projectButtons() const;
    QPushButton *restartButton() const { return m_restart; }
    QPushButton *interruptButton() const { return m_interrupt; }
    QPushButton *clearButton() const { return m_clear; }

    // At its fixed width, tall enough for every wrapped line.
    QSize sizeHint() const override;

signals:
    // Closed, by an action or a click elsewhere.
    void hidden();

protected:
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void rebuildProjects();
    QPushButton *projectButton(const QString &symbol, const QString &title, std::function<void()> action);
    void act(std::function<void()> action);

    Workspace &m_workspace;
    std::function<void()> m_dismiss;
    QLabel *m_version = nullptr;
    QLabel *m_directory = nullptr;
    QLabel *m_process = nullptr;
    QLabel *m_problem = nullptr;
    QGridLayout *m_counts = nullptr;
    QVBoxLayout *m_projects = nullptr;
    QList<QPushButton *> m_projectButtons;
    QPushButton *m_restart = nullptr;
    QPushButton *m_interrupt = nullptr;
    QPushButton *m_clear = nullptr;
};

} // namespace vesk
