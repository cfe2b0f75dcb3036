/*
 * Keeps at most one shortcuts window and hands it out through a shared pointer that showShared
 * fills and shared reads. The window deletes itself on close, which empties that pointer, so a
 * later showShared builds a fresh one with an empty search. Text typed in the toolbar field goes
 * straight to the view's setQuery, which does the filtering.
 */
#include "Views/Shortcuts/ShortcutsWindow.h"

#include "Keys/KeyBindings.h"
#include "Views/Shortcuts/ShortcutsView.h"

#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QToolBar>

namespace vesk {

namespace {

// Returned by reference, so an assignment in showShared lands in the same slot that shared reads.
QPointer<ShortcutsWindow> &shownWindow()
{
    static QPointer<ShortcutsWindow> window;
    return window;
}

} // namespace

ShortcutsWindow *ShortcutsWindow::shared()
{
    return shownWindow();
}

ShortcutsWindow *ShortcutsWindow::showShared(QWidget *over)
{
    QPointer<ShortcutsWindow> &window = shownWindow();
    if (!window) {
        window = new ShortcutsWindow;
        // Opened over the window it was asked from, never wherever the
        // window manager puts a new window; once open it stays where the
        // user moved it.
        if (over) {
            const QRect frame = over->window()->geometry();
            // A 600x660 window over a 1000x800 one at (100, 100) gets its top left at (300, 170).
            QRect placed(QPoint(), window->size());
            placed.moveCenter(frame.center());
            window->move(placed.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

ShortcutsWindow::ShortcutsWindow(QWidget *parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A reference card left open does not keep the application running
    // once the last workspace window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setMinimumSize(600, 360);
    resize(sizeHint());

    // The view must exist before the search field is connected to it below.
    m_view = new ShortcutsView(this);
    setCentralWidget(m_view);

    auto *toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    m_search = new QLineEdit(toolbar);
    m_search->setPlaceholderText(QStringLiteral("Search shortcuts"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    toolbar->addWidget(m_search);
    addToolBar(Qt::TopToolBarArea, toolbar);
    connect(m_search, &QLineEdit::textChanged, m_view, &ShortcutsView::setQuery);

    // One QShortcut per key sequence, since a command may have several; each is limited to this
    // window.
    for (KeyCommand command : {KeyCommand::closeTab, KeyCommand::closeWindow}) {
        for (const QKeySequence &keys : KeyBindings::sequences(command)) {
            auto *shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, &QWidget::close);
        }
    }
    // The window is not shown yet; Qt remembers the focus widget and gives it the keyboard on
    // activation.
    m_search->setFocus();
}

} // namespace vesk
