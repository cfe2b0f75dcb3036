#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QWindow;

namespace vesk {

// Where a pane shows a web view. A web view composes through the graphics
// card's interface (without a card, through Mesa's software stand-in), and a
// window that comes to hold one is destroyed and made again, losing its
// place on the screen and its maximized state, and from then on sends every
// repaint of every widget through that interface. On a real display the
// view therefore lives in a window of its own embedded here as a native
// child: the workspace window keeps its identity and paints as plain
// raster, and only the view's own rectangle composes. Offscreen, which has
// no such surfaces, the view is a plain child. Widgets shown over the view
// go on `stage()`: over an embedded view only its own window can show them.
class WebViewHost : public QWidget {
    Q_OBJECT
public:
    explicit WebViewHost(QWidget *parent = nullptr);
    ~WebViewHost() override;

    // Whether views are embedded on the platform: the display servers that
    // make a window again for its first web view.
    static bool embedsViews(const QString &platformName);

    // Shows `view` filling the stage, which takes it.
    void setView(QWidget *view);
    QWidget *view() const { return m_view; }
    // The widget the view fills: this one, or the embedded window's.
    QWidget *stage() const { return m_stage; }
    // The embedded window; none for a plain child.
    QWindow *embeddedWindow() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The container places the embedded window only on its own later
    // moves and resizes; its first place is set here.
    void fit();

    QWidget *m_stage = nullptr;
    QWidget *m_surface = nullptr;
    QWidget *m_container = nullptr;
    QPointer<QWindow> m_window;
    QPointer<QWidget> m_view;
};

} // namespace vesk
