#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <optional>

namespace vesk {

class Workspace;

// The inline name field a file row shows while the tree's `renaming` names
// it: the name with its stem selected, Return to rename, Escape to leave it,
// and a loss of focus renames too, quietly dropping a name that is not
// allowed. Return with such a name explains it in an alert and then takes
// the focus back with the typed text. A new file opens once its naming
// ends, however it ends.
class RenameField : public QLineEdit {
    Q_OBJECT
public:
    RenameField(Workspace &workspace, const QString &path, bool isDirectory, QWidget *parent = nullptr);

    const QString &path() const { return m_path; }
    bool isFinished() const { return m_finished; }
    bool isExplaining() const { return m_explaining; }
    // Ends the field without renaming or opening anything: its row went.
    void discard() { m_finished = true; }

    // How much of the name is selected first: the name without its last
    // extension; all of it for a folder or a name that is all extension.
    static int stemLength(const QString &name, bool isDirectory);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void commit(bool fromReturn);
    void finish(const std::optional<QString> &renamed);

    QPointer<Workspace> m_workspace;
    QString m_path;
    bool m_finished = false;
    bool m_explaining = false;
};

} // namespace vesk
