#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <optional>

class QFileDialog;
class QTreeView;

namespace vesk {

// How every file dialog of the application looks: Qt's own dialog, which
// takes the application's palette (a desktop's would stay light in the
// dark appearance), its detail columns (size, type, date) as wide as what
// they show, up to `widestColumn`, and the name column the rest, at least
// `nameRoom`. A dialog at its opening size grows to hold them; one the
// user has resized keeps its size. Owned by the dialog.
class FileDialogLook : public QObject {
    Q_OBJECT
public:
    static constexpr int nameRoom = 240;
    static constexpr int widestColumn = 240;

    // Before the dialog opens.
    static void apply(QFileDialog &dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FileDialogLook(QFileDialog &dialog);
    void fit();

    QFileDialog &m_dialog;
    QPointer<QTreeView> m_tree;
    // The size this gave the dialog, while it still has it.
    std::optional<QSize> m_grownTo;
};

} // namespace vesk
