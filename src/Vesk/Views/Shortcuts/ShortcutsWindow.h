#pragma once

#include <QMainWindow>

class QLineEdit;

namespace vesk {

class ShortcutsView;

// The one "Keyboard Shortcuts" window: the reference card with its search
// field in the toolbar. It has no menu bar, so it closes itself on the keys
// of Close Tab and Close Window.
class ShortcutsWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows the window, making it on first use, and brings it to the front.
    // Centred on `over`'s window when it opens.
    static ShortcutsWindow *showShared(QWidget *over = nullptr);
    // The open window, if any.
    static ShortcutsWindow *shared();

    ShortcutsView *view() const { return m_view; }
    QLineEdit *searchField() const { return m_search; }

    QSize sizeHint() const override { return {600, 660}; }

private:
    explicit ShortcutsWindow(QWidget *parent = nullptr);

    ShortcutsView *m_view;
    QLineEdit *m_search;
};

} // namespace vesk
