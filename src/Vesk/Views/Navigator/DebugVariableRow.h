#pragma once

#include "R/REnvObject.h"

#include <QWidget>

namespace vesk {

// One variable of the browsed frame: a type badge, its name and "= " with
// its summary; the summary is its help text.
class DebugVariableRow : public QWidget {
    Q_OBJECT
public:
    explicit DebugVariableRow(const REnvObject &variable, QWidget *parent = nullptr);

    const REnvObject &variable() const { return m_variable; }
    // The short form of the first class, else of the type, else empty.
    static QString badgeText(const REnvObject &variable);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    REnvObject m_variable;
};

} // namespace vesk
