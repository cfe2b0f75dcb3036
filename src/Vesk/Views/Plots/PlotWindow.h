#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QPdfDocument;
class QTemporaryDir;

namespace vesk {

class PlotSession;

// A plot page large in a window of its own: first the pane's bitmap, then
// R's PDF of the page drawn at the window's own size, which R draws again
// 0.3 s after the window's size settles. A snapshot of the page: it does
// not follow later drawings in the console.
class PlotWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 16;
    static constexpr int resizeDelayMs = 300;

    // Without a session the window shows the bitmap only.
    PlotWindow(PlotSession *session, qint64 page, const QImage &image, QWidget *parent = nullptr);
    ~PlotWindow() override;

    // False, and what was shown stays, when the bytes make no PDF page.
    bool showPdf(const QByteArray &bytes);
    bool showsPdf() const { return m_showsPdf; }
    // The size of the shown PDF's page in points; none before one arrived.
    std::optional<QSizeF> pdfSize() const;
    // The first page's size in points; none when the bytes are no PDF.
    static std::optional<QSizeF> pdfPageSize(const QByteArray &bytes);
    // The private folder R writes the PDFs into, for the window's life;
    // empty when none could be made.
    QString temporaryFolder() const;
    // The room for the plot inside the padding, in points.
    QSizeF room() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void requestDrawing();

    QPointer<PlotSession> m_session;
    qint64 m_page;
    QImage m_bitmap;
    QPdfDocument *m_pdf = nullptr;
    QImage m_rendered;
    bool m_showsPdf = false;
    std::unique_ptr<QTemporaryDir> m_folder;
    QTimer m_resizeTimer;
    // The room the last request asked R for.
    QSizeF m_requested;
};

} // namespace vesk
