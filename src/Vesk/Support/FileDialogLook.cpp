#include "Support/FileDialogLook.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace vesk {

namespace {

// Qt's dialog names its detail view and its model so.
const char *const detailView = "treeView";
const char *const folderModel = "qt_filesystem_model";

} // namespace

void FileDialogLook::apply(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    new FileDialogLook(dialog);
}

FileDialogLook::FileDialogLook(QFileDialog &dialog) : QObject(&dialog), m_dialog(dialog)
{
    m_tree = dialog.findChild<QTreeView *>(QLatin1String(detailView));
    if (!m_tree)
        return;
    dialog.installEventFilter(this);
    // The columns follow what the folder holds, each time one is read.
    if (auto *model = dialog.findChild<QFileSystemModel *>(QLatin1String(folderModel)))
        connect(model, &QFileSystemModel::directoryLoaded, this, [this] { fit(); }, Qt::QueuedConnection);
}

bool FileDialogLook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_dialog && event->type() == QEvent::Show)
        fit();
    return QObject::eventFilter(watched, event);
}

void FileDialogLook::fit()
{
    if (!m_tree || !m_dialog.isVisible())
        return;
    QHeaderView *header = m_tree->header();
    if (header->count() < 2)
        return;
    int details = 0;
    for (int column = 1; column < header->count(); ++column) {
        m_tree->resizeColumnToContents(column);
        header->resizeSection(column, std::min(header->sectionSize(column), widestColumn));
        details += header->sectionSize(column);
    }
    // The dialog grows while it has the size it opened with (or the one
    // this gave it), within its screen.
    const int missing = nameRoom + details - m_tree->viewport()->width();
    const bool untouched = !m_grownTo || *m_grownTo == m_dialog.size();
    if (missing > 0 && untouched) {
        const QScreen *screen = m_dialog.screen() ? m_dialog.screen() : QGuiApplication::primaryScreen();
        const int widest = screen ? screen->availableGeometry().width() : m_dialog.width() + missing;
        const int width = std::min(m_dialog.width() + missing, widest);
        if (width > m_dialog.width()) {
            m_dialog.resize(width, m_dialog.height());
            // The view takes its new width from the dialog's layout.
            if (QLayout *layout = m_dialog.layout())
                layout->activate();
        }
        m_grownTo = m_dialog.size();
    } else if (!m_grownTo) {
        m_grownTo = m_dialog.size();
    }
    header->resizeSection(0, std::max(nameRoom, m_tree->viewport()->width() - details));
}

} // namespace vesk
