#pragma once

#include "RSyntax/OutlineItem.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace vesk {

class EditorDocument;
class Workspace;

// The line above a script's editor: where the script lives, the landmark
// around the caret with a menu of all landmarks, and the file's state (its
// saved format when it is not UTF-8 with LF, "Deleted", "Edited").
// Choosing a landmark scrolls the editor to it and flashes its line; the
// caret stays where it is.
class JumpBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 28;

    JumpBar(Workspace &workspace, std::shared_ptr<EditorDocument> document, QWidget *parent = nullptr);

    // As shown: the path's names, the landmark's title ("No selection"
    // without one), and the state texts present, in order.
    QStringList pathNames() const;
    QList<QLabel *> pathLabels() const { return m_pathLabels; }
    QString currentTitle() const;
    QStringList stateTexts() const;
    QToolButton *outlineButton() const { return m_outline; }
    // The menu as it opens now.
    QMenu *outlineMenu();
    // What choosing a landmark does.
    void choose(const OutlineItem &item);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildPath();
    void refreshCurrent();
    void refreshState();
    void fillMenu();
    QList<OutlineItem> items() const;

    Workspace &m_workspace;
    std::shared_ptr<EditorDocument> m_document;
    QHBoxLayout *m_pathRow = nullptr;
    QList<QLabel *> m_pathLabels;
    QToolButton *m_outline = nullptr;
    QMenu *m_menu = nullptr;
    QLabel *m_format = nullptr;
    QLabel *m_deleted = nullptr;
    QLabel *m_edited = nullptr;
    std::optional<OutlineItem> m_current;
};

} // namespace vesk
