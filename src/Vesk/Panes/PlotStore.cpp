#include "Panes/PlotStore.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vesk {

QSizeF PlotStore::Page::imageSize() const
{
    if (image.isNull())
        return {};
    return QSizeF(image.size()) / image.devicePixelRatio();
}

bool operator==(const PlotStore::Page &a, const PlotStore::Page &b)
{
    return a.id == b.id && a.file == b.file && a.revision == b.revision && a.image.cacheKey() == b.image.cacheKey()
        && a.geometry == b.geometry && a.zoom == b.zoom;
}

void PrintTo(const PlotStore::Page &page, std::ostream *os)
{
    *os << "page " << page.id << " r" << page.revision << " " << page.file.toLocalFile().toStdString()
        << (page.image.isNull() ? " no image" : " image") << (page.geometry ? " geometry" : "")
        << (page.zoom ? " zoomed" : "");
}

PlotStore::PlotStore(QObject *parent) : QObject(parent) {}

QImage PlotStore::readImage(const QUrl &file)
{
    QImage image(file.toLocalFile());
    if (image.isNull())
        return image;
    const double ratio = std::round(image.dotsPerMeterX() * 0.0254 / 72 * 100) / 100;
    if (ratio > 0 && std::isfinite(ratio))
        image.setDevicePixelRatio(ratio);
    return image;
}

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

void PlotStore::update(qint64 id, const QUrl &file, bool isNew, const std::optional<PlotGeometry> &geometry)
{
    const QImage image = readImage(file);
    const qsizetype index = indexOf(id);
    if (index >= 0) {
        Page &page = m_pages[index];
        page.file = file;
        ++page.revision;
        page.image = image;
        page.geometry = geometry;
    } else {
        Page page;
        page.id = id;
        page.file = file;
        page.image = image;
        page.geometry = geometry;
        const auto at = std::upper_bound(m_pages.begin(), m_pages.end(), id,
                                         [](qint64 value, const Page &p) { return value < p.id; });
        m_pages.insert(at, page);
    }
    emit pagesChanged();
    if (isNew || !m_selectedPage)
        setSelectedPage(id);
}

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
    m_pages.removeAt(index);
    emit pagesChanged();
    if (m_selectedPage != id)
        return;
    if (m_pages.isEmpty())
        setSelectedPage(std::nullopt);
    else
        setSelectedPage(m_pages[std::min(index, m_pages.size() - 1)].id);
}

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
    if (!m_pages.isEmpty()) {
        m_pages.clear();
        emit pagesChanged();
    }
    setSelectedPage(std::nullopt);
}

} // namespace vesk
