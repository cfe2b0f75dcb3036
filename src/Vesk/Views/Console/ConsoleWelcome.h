#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class Workspace;

// The hint at the top of an empty console.
class ConsoleWelcome : public QWidget {
    Q_OBJECT
public:
    explicit ConsoleWelcome(Workspace &workspace, QWidget *parent = nullptr);

    // The two lines, with the keys the key binding table gives.
    static QStringList lines();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateColors();
    QList<QLabel *> m_labels;
};

} // namespace vesk
