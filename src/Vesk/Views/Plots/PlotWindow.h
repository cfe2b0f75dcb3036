#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <optional>

class QPdfDocument;

namespace vesk {

// A plot page large in a window of its own: first the pane's bitmap, then,
// once R has drawn it as a PDF, that vector rendition, drawn again at every
// size. A snapshot: it does not follow the page afterwards.
class PlotWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 16;

    PlotWindow(qint64 page, const QImage &image, QWidget *parent = nullptr);
    ~PlotWindow() override;

    // False, and the bitmap stays, when the bytes make no PDF page.
    bool showPdf(const QByteArray &bytes);
    bool showsPdf() const { return m_showsPdf; }
    // The first page's size in points; none when the bytes are no PDF.
    static std::optional<QSizeF> pdfPageSize(const QByteArray &bytes);
    // The private folder R writes the PDF into, for as long as it exists.
    void setTemporaryFolder(const QString &path) { m_folder = path; }
    const QString &temporaryFolder() const { return m_folder; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();

    QImage m_bitmap;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QPdfDocument *m_pdf = nullptr;
    QImage m_rendered;
    bool m_showsPdf = false;
    QString m_folder;
};

} // namespace vesk
