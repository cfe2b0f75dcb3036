#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace vesk {

// A quoted block headed "<agent> says": what an agent gave as its reason,
// cut after four lines.
class AgentStatement : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumLines = 4;

    AgentStatement(const QString &agent, const QString &text, QWidget *parent = nullptr);

    QLabel *heading() const { return m_heading; }
    QLabel *statement() const { return m_statement; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshColors();

    QLabel *m_heading;
    QLabel *m_statement;
};

} // namespace vesk
