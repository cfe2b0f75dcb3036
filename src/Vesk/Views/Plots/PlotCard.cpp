/*
 * Shows one page's image fitted into the widget and sorts out the gestures made on it: a drag
 * carries the file off or brings up the note, a double click resets the zoom or opens the plot.
 * imageRect() alone decides where the image lies; painting, hit tests and place() rely on it, so
 * place() runs again after a new image, zoom state or size. A press stores its point and a move
 * past the drag distance consumes it. Zoom choices are only passed on to m_onZoom, and the card's
 * own state changes when setZoomed() is called.
 */
#include "Views/Plots/PlotCard.h"

#include "Panes/PlotStore.h"
#include "Plots/PlotGeometry.h"
#include "Support/SystemFonts.h"
#include "Views/Plots/PlotCalloutStyle.h"
#include "Views/Plots/PlotInteractionOverlay.h"
#include "Views/Plots/ResetZoomButton.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

constexpr qreal shadowRadius = 12;
constexpr qreal shadowOffset = 4;
constexpr qreal shadowOpacity = 0.10;
constexpr int resetPadding = 10;
const char *const windowFormat = "application/x-vesk-source-window";

// The window's address is its identity, so a key means something only inside this process and
// while that window exists.
QByteArray windowKey(const QWidget *window)
{
    return QByteArray::number(quintptr(window));
}

} // namespace

// Data without this format yields an empty array, which equals no key, so such a drag counts as
// coming from elsewhere. So does a null argument.
bool PlotCard::leftWindow(const QMimeData *data, const QWidget *window)
{
    return data && window && data->data(QString::fromLatin1(windowFormat)) == windowKey(window);
}

PlotCard::PlotCard(qint64 page, QWidget *parent) : QWidget(parent), m_page(page)
{
    setObjectName(QStringLiteral("plotCard"));
    setMinimumSize(0, 0);
    // With the size hint ignored, the surrounding layout sets the card's size and the image is
    // fitted into whatever room results.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_reset = new ResetZoomButton(this);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (m_onZoom)
            m_onZoom(std::nullopt);
    });

    // Drawn light like the other call-outs over the white image.
    auto *note = new QLabel(cannotZoomText(), this);
    note->setObjectName(QStringLiteral("plotNote"));
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setStyleSheet(QStringLiteral("QLabel { background: rgba(255, 255, 255, 235); color: %1;"
                                       " border: 1px solid rgba(0, 0, 0, 20); border-radius: 8px;"
                                       " padding: 4px 10px; }")
                            .arg(PlotCalloutStyle::text().name()));
    note->setFont(SystemFonts::system(11.5, QFont::Medium));
    PlotCalloutStyle::addShadow(note);
    note->hide();
    m_note = note;
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(noteMs);
    connect(&m_noteTimer, &QTimer::timeout, m_note, &QWidget::hide);
}

bool PlotCard::inPlotRegion(QPointF at) const
{
    const QRectF image = imageRect();
    return m_geometry ? PlotGeometry::contains(m_geometry->plotRect(image), at) : image.contains(at);
}

void PlotCard::showNote()
{
    // The label is in no layout, so it must be sized here before its width is used for centring.
    m_note->adjustSize();
    const QRectF image = imageRect();
    m_note->move(int(image.center().x() - m_note->width() / 2.0), int(image.top()) + resetPadding);
    m_note->raise();
    m_note->show();
    // Starting a running timer restarts it, so another refused drag keeps the note up for the full
    // noteMs again.
    m_noteTimer.start();
}

void PlotCard::setImage(const QImage &image, const QUrl &file)
{
    m_image = image;
    m_file = file;
    if (m_overlay && m_geometry)
        m_overlay->setPlot(*m_geometry, QSizeF(m_image.size()) / m_image.devicePixelRatio());
    place();
    update();
}

void PlotCard::setPlotGeometry(const std::optional<PlotGeometry> &geometry)
{
    m_geometry = geometry;
    // A geometry may arrive before the image; a 1 by 1 size fills in until setImage() passes the
    // overlay the real one. Otherwise pixels are divided by the device pixel ratio: 1600 by 1200
    // at ratio 2 becomes 800 by 600.
    const QSizeF size = m_image.isNull() ? QSizeF(1, 1) : QSizeF(m_image.size()) / m_image.devicePixelRatio();
    if (!geometry) {
        delete m_overlay;
        // place() and setImage() test this pointer, so it must not outlive the deleted overlay.
        m_overlay = nullptr;
        return;
    }
    if (m_overlay) {
        m_overlay->setPlot(*geometry, size);
    } else {
        m_overlay = new PlotInteractionOverlay(*geometry, size, this);
        m_overlay->setOnZoom([this](const PlotZoom &zoom) {
            if (m_onZoom)
                m_onZoom(zoom);
        });
        m_overlay->setOnDoubleClick([this] { doubleClicked(); });
        m_overlay->show();
    }
    place();
}

void PlotCard::setZoomed(bool zoomed)
{
    m_zoomed = zoomed;
    m_reset->setPresent(zoomed);
    place();
}

// Reached from the overlay's callback and from the card's own double click event, so both follow
// the same rule.
void PlotCard::doubleClicked()
{
    if (m_zoomed) {
        if (m_onZoom)
            m_onZoom(std::nullopt);
    } else if (m_onOpen) {
        m_onOpen();
    }
}

void PlotCard::place()
{
    const QRectF image = imageRect();
    if (m_overlay)
        m_overlay->setGeometry(image.toRect());
    const QSize button = m_reset->sizeHint();
    // An image ending at x = 500 and a button 80 wide put the button at 500 - 10 - 80 = 410.
    m_reset->setGeometry(int(image.right()) - resetPadding - button.width(), int(image.top()) + resetPadding,
                         button.width(), button.height());
    // An overlay created after the button would otherwise lie above it and take its clicks.
    m_reset->raise();
}

void PlotCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PlotCard::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && imageRect().contains(event->position()))
        doubleClicked();
}

QRectF PlotCard::imageRect() const
{
    // An empty rectangle contains no point, so without an image presses are not recorded and
    // nothing is painted.
    if (m_image.isNull())
        return {};
    const QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    return PlotGeometry::aspectFit(size, QRectF(contentsRect()));
}

void PlotCard::paintEvent(QPaintEvent *)
{
    const QRectF image = imageRect();
    if (image.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: rings fading outward, lower by the offset.
    const QRectF shadowed = image.translated(0, shadowOffset);
    // The filled rings overlap, so the shadow darkens toward the image. The innermost of the 12
    // has t = 12/13 and an alpha of int(25.5 * 0.852 / 4) = 5 out of 255.
    const int rings = int(shadowRadius);
    for (int i = rings; i >= 1; --i) {
        const qreal t = 1.0 - qreal(i) / (rings + 1);
        QPainterPath ring;
        ring.addRoundedRect(shadowed.adjusted(-i, -i, i, i), cornerRadius + i, cornerRadius + i);
        painter.fillPath(ring, QColor(0, 0, 0, int(255 * shadowOpacity * t * t / 4)));
    }
    QPainterPath shape;
    shape.addRoundedRect(image, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(shape);
    // Transparent parts of the image show this white instead of the shadow beneath.
    painter.fillPath(shape, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(image, m_image);
    painter.restore();
    QPainterPath border;
    border.addRoundedRect(image.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.06)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void PlotCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && imageRect().contains(event->position()))
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void PlotCard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    const QPoint pressed = *m_pressAt;
    // Cleared before either outcome, so one press gives at most one note or one drag; exec() below
    // does not return until the drag is over.
    m_pressAt.reset();
    // With a geometry that cannot be zoomed, the margins still carry the file out. With no
    // geometry the whole image counts as plot region, so a drag there ends in the note.
    if (!canZoom() && inPlotRegion(pressed)) {
        showNote();
        return;
    }
    auto *drag = new QDrag(this);
    // The drag takes over ownership of the data.
    drag->setMimeData(dragData());
    QImage preview = m_image.scaledToWidth(std::min(200, m_image.width()), Qt::SmoothTransformation);
    // At ratio 1 the preview's pixels, at most 200 across, are not shrunk by the image's own
    // ratio.
    preview.setDevicePixelRatio(1);
    drag->setPixmap(QPixmap::fromImage(preview));
    drag->exec(Qt::CopyAction);
}

QMimeData *PlotCard::dragData() const
{
    auto *data = new QMimeData;
    if (m_file.isValid())
        data->setUrls({m_file});
    data->setImageData(m_image);
    data->setData(QString::fromLatin1(windowFormat), windowKey(window()));
    return data;
}

void PlotCard::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressAt.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
