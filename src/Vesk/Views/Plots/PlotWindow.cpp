#include "Views/Plots/PlotWindow.h"

#include "Plots/PlotGeometry.h"

#include <QPainter>
#include <QPdfDocument>

namespace vesk {

PlotWindow::PlotWindow(qint64 page, const QImage &image, QWidget *parent) : QWidget(parent, Qt::Window), m_bitmap(image)
{
    setObjectName(QStringLiteral("plotWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Plot ") + QString::number(page));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    resize(900, 680);
}

PlotWindow::~PlotWindow() = default;

bool PlotWindow::showPdf(const QByteArray &bytes)
{
    auto *document = new QPdfDocument(this);
    m_bytes = bytes;
    m_buffer.close();
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    // Loaded from memory the document is ready when load() returns.
    document->load(&m_buffer);
    if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1) {
        delete document;
        return false;
    }
    delete m_pdf;
    m_pdf = document;
    m_showsPdf = true;
    render();
    update();
    return true;
}

std::optional<QSizeF> PlotWindow::pdfPageSize(const QByteArray &bytes)
{
    QByteArray data = bytes;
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
    const QSize pixels = (fitted.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    m_rendered = m_pdf->render(0, pixels);
    m_rendered.setDevicePixelRatio(ratio);
}

void PlotWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    render();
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
