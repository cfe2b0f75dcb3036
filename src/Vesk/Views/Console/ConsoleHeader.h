#pragma once

#include <QString>
#include <QWidget>

class QToolButton;

namespace vesk {

class ElidedLabel;
class Workspace;

// The console's title strip: "Console", R's working directory (the home
// folder written "~") and the clear button.
class ConsoleHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 30;

    explicit ConsoleHeader(Workspace &workspace, QWidget *parent = nullptr);

    // `path` with `home` written "~" when it is the home folder or inside it.
    static QString displayPath(const QString &path, const QString &home);

    QString shownPath() const;
    QToolButton *clearButton() const { return m_clear; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void updateColors();

    Workspace &m_workspace;
    ElidedLabel *m_path = nullptr;
    QToolButton *m_clear = nullptr;
};

} // namespace vesk
