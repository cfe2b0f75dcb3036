#pragma once

#include <QAbstractButton>

namespace vesk {

// An icon-only option toggle of the Find tab: the accent colour on a tinted
// rounded square while on, the secondary colour on nothing while off; the
// title is its tooltip.
class FindOption : public QAbstractButton {
    Q_OBJECT
public:
    FindOption(const QString &title, const QString &symbol, QWidget *parent = nullptr);

    const QString &symbolName() const { return m_symbol; }
    QSize sizeHint() const override { return {24, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace vesk
