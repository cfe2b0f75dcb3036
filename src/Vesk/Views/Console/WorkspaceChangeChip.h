#pragma once

#include "Console/WorkspaceChange.h"

#include <QWidget>

namespace vesk {

// One change under a console cell: a capsule with the kind's symbol, the
// object's name and its short description. A created or changed object's
// chip is a button (clicked()); a removed object's chip is only a label.
class WorkspaceChangeChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int chipHeight = 20;

    explicit WorkspaceChangeChip(const WorkspaceChange &change, QWidget *parent = nullptr);

    const WorkspaceChange &change() const { return m_change; }
    bool isInteractive() const { return m_change.kind != WorkspaceChange::Kind::Removed; }

    // "View df", "Show f in the workspace", "x was removed".
    static QString helpText(const WorkspaceChange &change);
    // "New df, data.frame · 150 × 4", "Changed x", "Removed y".
    static QString accessibilityText(const WorkspaceChange &change);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString symbolName() const;
    QColor symbolColor() const;

    WorkspaceChange m_change;
    bool m_pressed = false;
    bool m_hovered = false;
};

} // namespace vesk
