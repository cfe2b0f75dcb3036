#include "Support/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace vesk::Symbols {

namespace {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/vesk/icons/") + name + QStringLiteral(".svg");
}

// Renderers are parsed once; the views draw the same few symbols often.
QSvgRenderer *renderer(const QString &name)
{
    // A view with no symbol draws nothing, without asking for a file.
    if (name.isEmpty())
        return nullptr;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        auto made = std::make_shared<QSvgRenderer>(resourcePath(name));
        found = cache.insert(name, made->isValid() ? made : nullptr);
    }
    return found->get();
}

} // namespace

bool has(const QString &name)
{
    return renderer(name) != nullptr;
}

QPixmap pixmap(const QString &name, qreal points, const QColor &color, qreal devicePixelRatio)
{
    const int side = std::max(1, int(std::ceil(points * devicePixelRatio)));
    // Views paint the same symbol on every repaint; drawing the SVG each
    // time cost more than the rest of a chip's paint.
    const QString key = QStringLiteral("vesk-symbol:%1:%2:%3:%4:%5")
                            .arg(name)
                            .arg(points)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio)
                            .arg(side);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(devicePixelRatio);
    if (QSvgRenderer *svg = renderer(name)) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(0, 0, points, points));
        // The shapes are black; the colour replaces it, keeping coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, points, points), color);
    }
    QPixmapCache::insert(key, out);
    return out;
}

QIcon icon(const QString &name, const QColor &color, qreal points)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
    QIcon out;
    out.addPixmap(pixmap(name, points, color, ratio), QIcon::Normal);
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * 0.35));
    out.addPixmap(pixmap(name, points, faded, ratio), QIcon::Disabled);
    return out;
}

} // namespace vesk::Symbols
