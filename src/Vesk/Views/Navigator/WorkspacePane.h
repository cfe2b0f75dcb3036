#pragma once

#include <QPointer>
#include <QWidget>

namespace vesk {

class PaneCrossFade;
class Workspace;
class WorkspaceMap;
class WorkspaceNavigator;

// The Workspace tab's content: the object list, or the object map while
// the workspace says so; swapped in place when that changes, with a
// cross-fade when the user asked for the swap (inside an `Animated` scope).
class WorkspacePane : public QWidget {
    Q_OBJECT
public:
    explicit WorkspacePane(Workspace &workspace, QWidget *parent = nullptr);

    // The one shown; the other is none.
    WorkspaceNavigator *list() const;
    WorkspaceMap *map() const;
    // The fade of the content just replaced, while it runs.
    PaneCrossFade *crossFade() const;

    // A swap made while one of these lives cross-fades; any other (a
    // restored state, a test, another window's change) is at once.
    class Animated {
    public:
        Animated() { ++s_depth; }
        ~Animated() { --s_depth; }
        Animated(const Animated &) = delete;
        Animated &operator=(const Animated &) = delete;
    };

private:
    void showChoice();

    Workspace &m_workspace;
    QPointer<WorkspaceNavigator> m_list;
    QPointer<WorkspaceMap> m_map;
    QPointer<PaneCrossFade> m_fade;
    static inline thread_local int s_depth = 0;
};

} // namespace vesk
