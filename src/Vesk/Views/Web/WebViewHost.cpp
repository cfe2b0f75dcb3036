#include "Views/Web/WebViewHost.h"

#include <QGuiApplication>
#include <QQuickWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace vesk {

namespace {

QVBoxLayout *filling(QWidget *widget)
{
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

bool WebViewHost::embedsViews(const QString &platformName)
{
    return platformName == QLatin1String("xcb") || platformName.startsWith(QLatin1String("wayland"));
}

WebViewHost::WebViewHost(QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *column = filling(this);
    m_stage = this;
    if (!embedsViews(QGuiApplication::platformName()))
        return;
    // A window of its own, still a child of the pane's for its palette,
    // font and lifetime; a tool window, so the workspace window's shortcuts
    // still work while the view has the keyboard. It is shown once, off the
    // screen and out of the window manager's hands, before it is embedded:
    // a widget window shown for the first time inside another window is
    // taken out of it again.
    m_surface = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    m_surface->setAttribute(Qt::WA_WindowPropagation);
    m_surface->setAttribute(Qt::WA_ShowWithoutActivating);
    filling(m_surface);
    // A widget that composes as a web view does, there from the start, so
    // the window is made with the surface the view needs: made without, it
    // would be made again when the view's renderer comes, and the container
    // would be left holding the window that went.
    auto *composer = new QQuickWidget(m_surface);
    composer->hide();
    m_surface->setGeometry(-200, -200, 100, 100);
    m_surface->show();
    m_window = m_surface->windowHandle();
    m_container = QWidget::createWindowContainer(m_window, this);
    column->addWidget(m_container);
    m_stage = m_surface;
}

WebViewHost::~WebViewHost()
{
    // The container owns the embedded window while the surface widget
    // holds it as its own: the widget goes first, and its window with it.
    delete m_surface;
    m_surface = nullptr;
}

void WebViewHost::setView(QWidget *view)
{
    m_view = view;
    view->setParent(m_stage);
    m_stage->layout()->addWidget(view);
    view->show();
}

QWindow *WebViewHost::embeddedWindow() const
{
    return m_window;
}

void WebViewHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_container)
        QTimer::singleShot(0, this, &WebViewHost::fit);
}

void WebViewHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_container)
        QTimer::singleShot(0, this, &WebViewHost::fit);
}

void WebViewHost::fit()
{
    if (!m_window || !m_container || !m_container->isVisible()
        || m_window->parent() != m_container->window()->windowHandle())
        return;
    const QRect place(m_container->mapTo(m_container->window(), QPoint(0, 0)), m_container->size());
    if (m_window->geometry() != place)
        m_window->setGeometry(place);
}

} // namespace vesk
