/*
 * Shows a plot page in its own window, first from a bitmap and then from PDFs drawn for the
 * window's room. requestDrawing runs on the first show and when the resize timer fires; it gives
 * the session a path in a private folder, and the bytes come back to showPdf. That swaps the
 * document and calls render, which makes the image paintEvent draws. m_requested holds the last
 * room asked for, and while it is empty no request has been made.
 */
#include "Views/Plots/PlotWindow.h"

#include "GuardedContinuation.h"
#include "Panes/PlotSession.h"
#include "Plots/PlotGeometry.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>

namespace vesk {

PlotWindow::PlotWindow(PlotSession *session, qint64 page, const QImage &image, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_page(page), m_bitmap(image)
{
    setObjectName(QStringLiteral("plotWindow"));
    // Closing deletes the window, and the temporary folder goes with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Plot ") + QString::number(page));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // A private folder: the shared temporary folder is everyone's.
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vesk-plot-XXXXXX"));
    // With no folder requestDrawing returns early, and the window stays with its bitmap.
    if (!m_folder->isValid())
        m_folder.reset();
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(resizeDelayMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, &PlotWindow::requestDrawing);
    resize(900, 680);
}

PlotWindow::~PlotWindow() = default;

QString PlotWindow::temporaryFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

QSizeF PlotWindow::room() const
{
    // Held at zero, so a window narrower than its padding has no negative room: a width of 30
    // gives 0.
    return QSizeF(std::max(0, width() - 2 * padding), std::max(0, height() - 2 * padding));
}

void PlotWindow::requestDrawing()
{
    const QSizeF wanted(std::round(room().width()), std::round(room().height()));
    if (!m_session || !m_folder || wanted.width() < 1 || wanted.height() < 1 || wanted == m_requested)
        return;
    // Noted before the answer comes, so the same size is not asked for twice in a row, not even
    // after a failed drawing.
    m_requested = wanted;
    // A fresh name for each request keeps overlapping drawings from writing to one file.
    const QString path = m_folder->filePath(QStringLiteral("vesk-plot-")
                                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                            + QStringLiteral(".pdf"));
    m_session->drawForWindow(m_page, wanted, path, this,
                             guarded(this, [this](const QByteArray &bytes) { showPdf(bytes); }));
}

bool PlotWindow::showPdf(const QByteArray &bytes)
{
    auto *document = new QPdfDocument(this);
    // Its own bytes, so a failed document leaves the shown one whole.
    auto *buffer = new QBuffer(document);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    // Loaded from memory the document is ready when load() returns.
    document->load(buffer);
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1) {
        // The buffer is the document's child and goes with it.
        delete document;
        return false;
    }
    // The old document goes only once the new one has proved ready. Left to the window as parent,
    // one would pile up for each redraw.
    delete m_pdf;
    m_pdf = document;
    m_showsPdf = true;
    render();
    update();
    return true;
}

std::optional<QSizeF> PlotWindow::pdfSize() const
{
    if (!m_pdf)
        return std::nullopt;
    return m_pdf->pagePointSize(0);
}

std::optional<QSizeF> PlotWindow::pdfPageSize(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // Declared before the document, so that it is destroyed after the document that reads from it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return std::nullopt;
    return document.pagePointSize(0);
}

void PlotWindow::render()
{
    if (!m_pdf)
        return;
    const QSizeF page = m_pdf->pagePointSize(0);
    const QRectF fitted = PlotGeometry::aspectFit(page, QRectF(rect()).adjusted(padding, padding, -padding, -padding));
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels: a fit of 868 by 648 at a ratio of 2 makes 1736 by 1296.
    const QSize pixels = (fitted.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    m_rendered = m_pdf->render(0, pixels);
    m_rendered.setDevicePixelRatio(ratio);
}

void PlotWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first drawing at once; later sizes after they settle.
    if (m_requested.isEmpty())
        requestDrawing();
}

void PlotWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The PDF at hand fits the new size until R has drawn the page for it.
    render();
    // Each resize restarts the timer, so a drag leads to one request after its last step. Before
    // the first show there is nothing to redo, as showEvent asks first.
    if (!m_requested.isEmpty())
        m_resizeTimer.start();
}

void PlotWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF room = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    if (m_showsPdf && !m_rendered.isNull()) {
        const QRectF fitted = PlotGeometry::aspectFit(m_rendered.deviceIndependentSize(), room);
        // The rendition's background is transparent; white is under it.
        painter.drawImage(fitted, m_rendered);
        return;
    }
    if (!m_bitmap.isNull())
        painter.drawImage(PlotGeometry::aspectFit(m_bitmap.deviceIndependentSize(), room), m_bitmap);
}

} // namespace vesk
