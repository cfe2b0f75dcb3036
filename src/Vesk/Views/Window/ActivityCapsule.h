#pragma once

#include "Views/Window/ActivityText.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace vesk {

class BusySpinner;
class ElidedLabel;
class SessionDetails;
class SymbolView;
class Workspace;

// The toolbar's wide item: the window's project and R version, and what R
// is doing now, the run time counting while code runs. A click opens the
// session details under it, and closes them again.
class ActivityCapsule : public QWidget {
    Q_OBJECT
public:
    // Wider than the 330 points a narrower interface font would need: the
    // desktop's sans at 12 points runs about a third wider, and the
    // last run's time and clock should fit next to a project name.
    static constexpr QSize capsuleSize{450, 28};

    explicit ActivityCapsule(Workspace &workspace, QWidget *parent = nullptr);
    ~ActivityCapsule() override;

    // As shown now.
    QString projectText() const;
    QString versionText() const;
    ActivityText::Status status() const { return m_status; }
    bool isTicking() const { return m_tick.isActive(); }
    bool showsDetails() const;
    SessionDetails *details() const;
    void setShowDetails(bool show);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshStatus();
    ActivityText::Session session() const;

    Workspace &m_workspace;
    ElidedLabel *m_project = nullptr;
    QLabel *m_version = nullptr;
    QStackedWidget *m_indicator = nullptr;
    SymbolView *m_symbol = nullptr;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_word = nullptr;
    QLabel *m_runTime = nullptr;
    ElidedLabel *m_detail = nullptr;
    QTimer m_tick;
    ActivityText::Status m_status;
    QPointer<SessionDetails> m_details;
};

} // namespace vesk
