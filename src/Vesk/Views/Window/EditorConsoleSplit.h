#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vesk {

class Preferences;
class SplitHandle;

// The document area over the console, split by a divider the user drags.
// The console's share of the height is the preference
// "consoleHeightFraction" (0.36 by default), common to every window: a
// drag shows its share live and writes it once, when it ends; a
// double-click on the divider resets it. Without the top view the console
// takes the whole height and there is no divider.
class EditorConsoleSplit : public QWidget {
    Q_OBJECT
public:
    // The split lays both views out; it takes them as children.
    EditorConsoleSplit(Preferences &preferences, QWidget *top, QWidget *bottom, int minTop, int minBottom,
                       QWidget *parent = nullptr);

    bool showsTop() const { return m_showsTop; }
    void setShowsTop(bool shows);
    QWidget *top() const { return m_top; }
    QWidget *bottom() const { return m_bottom; }
    SplitHandle *handle() const { return m_handle; }

    // The stored share, as the layout uses it.
    double share() const;
    // The share shown while a drag is in progress.
    const std::optional<double> &dragShare() const { return m_dragShare; }
    // The console's height in the current layout.
    int consoleHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutViews();
    void dragged(int y);
    void dragEnded();

    Preferences &m_preferences;
    QPointer<QWidget> m_top;
    QPointer<QWidget> m_bottom;
    SplitHandle *m_handle = nullptr;
    int m_minTop;
    int m_minBottom;
    bool m_showsTop = true;
    std::optional<double> m_dragShare;
};

} // namespace vesk
