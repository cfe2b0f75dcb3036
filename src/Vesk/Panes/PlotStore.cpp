/*
 * Keeps the plot pages in order of their ids, with the files of their pictures and thumbnails, the
 * selected page and a cache of decoded images. record() notes that R's code drew on a page,
 * update() and setThumbnail() take in new files after reading their headers, and image() and
 * thumbnail() decode and scale on request. A new file for a known page raises a revision that is
 * part of the cache key, so an image decoded from the file before it is not found again. Changes
 * to the pages are signalled before the change of selection that follows from them.
 */
#include "Panes/PlotStore.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vesk {

namespace {

// R writes the resolution as pixels per metre; 72 points make an inch.
double ratioOf(double dotsPerMeter)
{
    // Two decimals absorb the rounding to whole pixels per metre: 144 dots an inch are stored as
    // 5669, and 5669 * 0.0254 / 72 is 1.9999, which becomes 2.
    const double ratio = std::round(dotsPerMeter * 0.0254 / 72 * 100) / 100;
    // The result is always above zero, so imageSize() can divide by it.
    return ratio > 0 && std::isfinite(ratio) ? ratio : 1;
}

// Reads four bytes whatever the array holds, so the caller checks the length first.
quint32 bigEndian(const char *bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

} // namespace

// In points: 1440x1080 pixels at a ratio of 2 are 720x540, which can be compared with the size R
// was asked to draw at.
QSizeF PlotStore::Page::imageSize() const
{
    if (!hasImage())
        return {};
    return QSizeF(pixelSize) / pixelRatio;
}

// One line such as "page 3 r1 /tmp/a.png 1440x1080@2 zoomed", in the signature GoogleTest looks
// for when it prints a value.
void PrintTo(const PlotStore::Page &page, std::ostream *os)
{
    *os << "page " << page.id << " r" << page.revision << " " << page.file.toLocalFile().toStdString();
    if (page.hasImage())
        *os << " " << page.pixelSize.width() << "x" << page.pixelSize.height() << "@" << page.pixelRatio;
    else
        *os << " no image";
    *os << (page.geometry ? " geometry" : "") << (page.zoom ? " zoomed" : "") << (page.outdated ? " outdated" : "");
}

PlotStore::PlotStore(QObject *parent) : QObject(parent) {}

// The ratio comes from the file's own resolution, so the image paints at its size in points. A
// file that can't be decoded gives a null image.
QImage PlotStore::readImage(const QUrl &file)
{
    QImage image(file.toLocalFile());
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratioOf(image.dotsPerMeterX()));
    return image;
}

// Takes the size and ratio from a PNG's first chunks, without decoding its pixels. An empty size
// stands for every failure, and update() and setThumbnail() turn it into the page's problem.
PlotStore::ImageInfo PlotStore::readInfo(const QUrl &file)
{
    QFile in(file.toLocalFile());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // Another format has to be decoded whole to learn its size.
    if (in.read(8) != QByteArray(signature, 8)) {
        in.close();
        const QImage image = readImage(file);
        return {image.size(), image.isNull() ? 1 : image.devicePixelRatio()};
    }
    // The chunks before the pixels: IHDR first, pHYs (when written) before
    // the first IDAT.
    ImageInfo info;
    bool sized = false;
    for (;;) {
        const QByteArray head = in.read(8);
        if (head.size() < 8)
            break;
        const quint32 length = bigEndian(head.constData());
        const QByteArray type = head.mid(4, 4);
        // The pixels need not be read. The limit of 16 MiB keeps a damaged length from asking for
        // a huge read.
        if (type == "IDAT" || type == "IEND" || length > (1u << 24))
            break;
        const QByteArray data = in.read(length);
        // Four bytes of checksum follow the data; past them the next chunk's length begins.
        if (data.size() != qsizetype(length) || !in.skip(4))
            break;
        if (type == "IHDR" && length >= 8) {
            info.pixelSize = QSize(int(bigEndian(data.constData())), int(bigEndian(data.constData() + 4)));
            sized = true;
        } else if (type == "pHYs" && length >= 9 && data.at(8) == 1) {
            // A unit byte of 1 means pixels per metre, which is what ratioOf() expects; with
            // another unit the ratio keeps its default.
            info.pixelRatio = ratioOf(bigEndian(data.constData()));
        }
    }
    // A header that ends early is no readable picture, and nor is one whose
    // last chunk is missing: a write cut short by a full disk.
    if (!sized || in.atEnd())
        return {};
    // IEND holds no data, so its twelve bytes are the same in every PNG. They contain zeros, hence
    // the explicit length in the comparison.
    static const char end[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    if (in.size() < 12 || !in.seek(in.size() - 12) || in.read(12) != QByteArray(end, 12))
        return {};
    return info;
}

QString PlotStore::unreadablePicture()
{
    return QStringLiteral("R's picture of the plot could not be read: its file is missing or cut short, as a full "
                          "temporary folder leaves it.");
}

// Scales to exactly `pixels`, whatever the proportions, in two steps: smoothly to `factor` times
// the size, then each block of factor x factor pixels down to one. A picture of 1440x1080 wanted
// at 240x180 has factor 6, at 480x360 factor 3; below a halving the factor is 1 and the smooth
// scaling is the result.
QImage PlotStore::keepingLines(const QImage &picture, QSize pixels)
{
    if (picture.isNull() || pixels.isEmpty())
        return {};
    // Smoothed to a few times the size first (no more than the strip's
    // sixth of a small drawing), so each block below is a little of the
    // picture, not a blend of a big part of it.
    const int factor = std::clamp(std::min(picture.width() / pixels.width(), picture.height() / pixels.height()), 1, 6);
    // A picture that is already the exact multiple skips the smoothing. Both ways end in ARGB32,
    // because the loops below read the rows as QRgb.
    const QImage source = picture.size() == pixels * factor
                              ? picture.convertToFormat(QImage::Format_ARGB32)
                              : picture.scaled(pixels * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
    if (factor == 1)
        return source;
    // Each block takes, mostly, the pixel that stands out most from the
    // block's average: a thin line, dark on white or light on a coloured
    // fill, rather than the blend of it and what is around it.
    QImage out(pixels, QImage::Format_ARGB32);
    const int count = factor * factor;
    for (int y = 0; y < pixels.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            for (int v = y * factor; v < (y + 1) * factor; ++v) {
                const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(v));
                for (int u = x * factor; u < (x + 1) * factor; ++u) {
                    r += qRed(in[u]);
                    g += qGreen(in[u]);
                    b += qBlue(in[u]);
                    // The block takes its most opaque alpha, so a line on a transparent ground
                    // doesn't fade.
                    a = std::max(a, qAlpha(in[u]));
                }
            }
            QRgb chosen = 0;
            int farthest = -1;
            for (int v = y * factor; v < (y + 1) * factor; ++v) {
                const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(v));
                for (int u = x * factor; u < (x + 1) * factor; ++u) {
                    // Compared as count times the pixel against the block's sum, which avoids a
                    // division. At factor 6 a difference is at most 255 * 36 = 9180, and three
                    // such squares, about 253 million, still fit an int.
                    const int dr = qRed(in[u]) * count - r;
                    const int dg = qGreen(in[u]) * count - g;
                    const int db = qBlue(in[u]) * count - b;
                    const int distance = dr * dr + dg * dg + db * db;
                    // Starting from -1, even a block of one colour chooses a pixel; on a tie the
                    // first one stays.
                    if (distance > farthest) {
                        farthest = distance;
                        chosen = in[u];
                    }
                }
            }
            // Partly blended back towards the average, so letters keep their
            // smooth edges while a line keeps most of its ink: the more a
            // block holds, the more of the line it keeps (the extreme's
            // share is 1 - 0.7 / factor: two thirds at a half, nine tenths at
            // a sixth).
            const int keep = 100 - 70 / factor;
            // Three white pixels and a black one at factor 2: the sum is 765, black is chosen and
            // keep is 65, so the result is 765 * 35 / 400 = 66, where the plain average would be
            // 191.
            const auto towards = [count, keep](int extreme, int sum) {
                return std::clamp((sum * (100 - keep) + extreme * count * keep) / (count * 100), 0, 255);
            };
            row[x] = qRgba(towards(qRed(chosen), r), towards(qGreen(chosen), g), towards(qBlue(chosen), b), a);
        }
    }
    return out;
}

// The id is not looked up here; selectedIndex() and selected() answer with nothing while no page
// has it.
void PlotStore::setSelectedPage(std::optional<qint64> page)
{
    if (m_selectedPage == page)
        return;
    m_selectedPage = page;
    emit selectedPageChanged();
}

qsizetype PlotStore::indexOf(qint64 id) const
{
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].id == id)
            return i;
    }
    return -1;
}

std::optional<qsizetype> PlotStore::selectedIndex() const
{
    if (!m_selectedPage)
        return std::nullopt;
    const qsizetype index = indexOf(*m_selectedPage);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index);
}

// Points into the page list, so it must not be held across a call that adds or removes pages.
const PlotStore::Page *PlotStore::selected() const
{
    const std::optional<qsizetype> index = selectedIndex();
    return index ? &m_pages[*index] : nullptr;
}

const PlotStore::Page *PlotStore::page(qint64 id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? nullptr : &m_pages[index];
}

// Brings no picture: a known page keeps the one it has, marked outdated, until update() or
// setThumbnail() replaces it. Repeated calls for a page already marked emit nothing.
void PlotStore::record(qint64 id, bool isNew)
{
    const qsizetype index = indexOf(id);
    if (index >= 0) {
        Page &known = m_pages[index];
        bool changed = false;
        if (!known.outdated && known.hasImage())
            changed = known.outdated = true;
        if (!known.thumbnailOutdated && known.hasThumbnail())
            changed = known.thumbnailOutdated = true;
        // Drawn on again: worth another try.
        if (known.problem) {
            known.problem.reset();
            changed = true;
        }
        if (changed)
            emit pagesChanged();
    } else {
        Page page;
        page.id = id;
        insertInOrder(std::move(page));
        emit pagesChanged();
    }
    // Comes after the page is in the list, so whoever hears of the selection can look it up.
    if (isNew || !m_selectedPage)
        setSelectedPage(id);
}

// With pages 3 and 7, page 5 goes in between. Equal ids are not refused here: callers check
// indexOf() first.
void PlotStore::insertInOrder(Page page)
{
    // Pages are kept in R's order of their ids, whichever arrives first.
    const auto at = std::upper_bound(m_pages.begin(), m_pages.end(), page.id,
                                     [](qint64 value, const Page &p) { return value < p.id; });
    m_pages.insert(at, std::move(page));
}

// Takes the file even when it can't be read, with the problem set beside it. The page's zoom and
// thumbnail stay as they are.
void PlotStore::update(qint64 id, const QUrl &file, bool isNew, const std::optional<PlotGeometry> &geometry)
{
    const ImageInfo info = readInfo(file);
    const std::optional<QString> problem =
        info.pixelSize.isEmpty() ? std::optional<QString>(unreadablePicture()) : std::nullopt;
    const qsizetype index = indexOf(id);
    if (index >= 0) {
        // The raised revision already hides the old entries; dropping them frees their memory at
        // once.
        forget(id, Source::picture);
        Page &page = m_pages[index];
        page.file = file;
        ++page.revision;
        page.pixelSize = info.pixelSize;
        page.pixelRatio = info.pixelRatio;
        page.geometry = geometry;
        page.outdated = false;
        page.problem = problem;
    } else {
        Page page;
        page.id = id;
        page.file = file;
        page.pixelSize = info.pixelSize;
        page.pixelRatio = info.pixelRatio;
        page.geometry = geometry;
        page.problem = problem;
        insertInOrder(std::move(page));
    }
    emit pagesChanged();
    if (isNew || !m_selectedPage)
        setSelectedPage(id);
}

void PlotStore::setThumbnail(qint64 id, const QUrl &file)
{
    const qsizetype index = indexOf(id);
    // The page may have been removed while its thumbnail was being drawn.
    if (index < 0)
        return;
    Page &page = m_pages[index];
    const ImageInfo info = readInfo(file);
    if (info.pixelSize.isEmpty()) {
        // The earlier thumbnail stays in place. Since the text is the same each time, a repeated
        // failure emits nothing.
        setProblem(id, unreadablePicture());
        return;
    }
    forget(id, Source::thumbnail);
    page.thumbnailFile = file;
    page.thumbnailPixels = info.pixelSize;
    ++page.thumbnailRevision;
    page.thumbnailOutdated = false;
    page.problem.reset();
    emit pagesChanged();
}

// No value clears the problem.
void PlotStore::setProblem(qint64 id, const std::optional<QString> &problem)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || m_pages[index].problem == problem)
        return;
    m_pages[index].problem = problem;
    emit pagesChanged();
}

void PlotStore::setDrawingSize(QSizeF size)
{
    if (size.isEmpty() || size == m_drawingSize)
        return;
    m_drawingSize = size;
    // Only pages without a picture change their look.
    if (std::any_of(m_pages.begin(), m_pages.end(), [](const Page &p) { return !p.hasImage(); }))
        emit pagesChanged();
}

// Only records the zoom: picture and revision stay, so the old picture is shown until update()
// brings another.
void PlotStore::setZoom(const std::optional<PlotZoom> &zoom, qint64 id)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || m_pages[index].zoom == zoom)
        return;
    m_pages[index].zoom = zoom;
    emit pagesChanged();
}

void PlotStore::remove(qint64 id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    forget(id);
    m_pages.removeAt(index);
    emit pagesChanged();
    if (m_selectedPage != id)
        return;
    // After the removal `index` is the next page's place: of 1, 2, 3, removing 2 selects 3, while
    // removing 3 falls back to 2.
    if (m_pages.isEmpty())
        setSelectedPage(std::nullopt);
    else
        setSelectedPage(m_pages[std::min(index, m_pages.size() - 1)].id);
}

// Counts places in the list, not ids, and doesn't wrap: a step past either end leaves the
// selection alone.
void PlotStore::step(int offset)
{
    const std::optional<qsizetype> index = selectedIndex();
    if (!index)
        return;
    const qsizetype target = *index + offset;
    if (target >= 0 && target < m_pages.size())
        setSelectedPage(m_pages[target].id);
}

void PlotStore::reset()
{
    // The byte count has to be cleared with the entries, or keep() would evict too early from then
    // on.
    m_cache.clear();
    m_cachedBytes = 0;
    if (!m_pages.isEmpty()) {
        m_pages.clear();
        emit pagesChanged();
    }
    setSelectedPage(std::nullopt);
}

QImage PlotStore::cached(qint64 id, Source source, qint64 revision, QSize pixels) const
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->id == id && it->source == source && it->revision == revision && it->pixels == pixels) {
            // Moves the entry to the front, so the back is the one unused for longest, which
            // keep() drops first.
            m_cache.splice(m_cache.begin(), m_cache, it);
            return m_cache.front().image;
        }
    }
    return {};
}

// Doesn't look for an entry with the same key; callers ask cached() before they add one.
void PlotStore::keep(Cached entry) const
{
    m_cachedBytes += entry.image.sizeInBytes();
    m_cache.push_front(std::move(entry));
    // The newest entry stays even when it alone is over the limit.
    while (m_cachedBytes > cacheLimit && m_cache.size() > 1) {
        m_cachedBytes -= m_cache.back().image.sizeInBytes();
        m_cache.pop_back();
    }
}

// Without a source, both the page's pictures and its thumbnails go, at every size.
void PlotStore::forget(qint64 id, std::optional<Source> source)
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it->id == id && (!source || it->source == *source)) {
            m_cachedBytes -= it->image.sizeInBytes();
            it = m_cache.erase(it);
        } else {
            ++it;
        }
    }
}

QImage PlotStore::image(qint64 id) const
{
    const Page *found = page(id);
    if (!found || !found->hasImage())
        return {};
    QImage image = cached(id, Source::picture, found->revision, found->pixelSize);
    if (!image.isNull())
        return image;
    image = readImage(found->file);
    // A failed read is not cached, so the next call tries the file again.
    if (image.isNull())
        return image;
    keep({id, Source::picture, found->revision, image.size(), image});
    return image;
}

// Scales from the thumbnail file when there is one, else from the full picture. `pixels` is the
// exact size wanted, and `ratio` only tells the painter how many of them make a point.
QImage PlotStore::thumbnail(qint64 id, QSize pixels, qreal ratio) const
{
    const Page *found = page(id);
    if (!found || pixels.isEmpty() || (!found->hasThumbnail() && !found->hasImage()))
        return {};
    const Source source = found->hasThumbnail() ? Source::thumbnail : Source::picture;
    const qint64 revision = source == Source::thumbnail ? found->thumbnailRevision : found->revision;
    const QSize full = source == Source::thumbnail ? found->thumbnailPixels : found->pixelSize;
    // The full picture at its own size needs no scaling, and image() shares one cached copy of it.
    if (source == Source::picture && pixels == full)
        return image(id);
    QImage scaled = cached(id, source, revision, pixels);
    if (!scaled.isNull())
        return scaled;
    // Decoded for this only, unless it is cached anyway: a thumbnail never
    // keeps the full picture alive.
    QImage picture = cached(id, source, revision, full);
    if (picture.isNull())
        picture = readImage(source == Source::thumbnail ? found->thumbnailFile : found->file);
    if (picture.isNull())
        return {};
    scaled = keepingLines(picture, pixels);
    scaled.setDevicePixelRatio(ratio);
    keep({id, source, revision, pixels, scaled});
    return scaled;
}

} // namespace vesk
