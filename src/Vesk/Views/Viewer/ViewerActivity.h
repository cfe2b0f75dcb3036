#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

// The progress of a knit or of Pandoc's installation: a spinner and the
// text with "…", as a capsule over a page (compact) or filling the pane.
class ViewerActivity : public QWidget {
    Q_OBJECT
public:
    ViewerActivity(const QString &text, bool compact, QWidget *parent = nullptr);

    QString text() const;
    bool isCompact() const { return m_compact; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintText();

    bool m_compact = false;
    QLabel *m_label = nullptr;
};

} // namespace vesk
