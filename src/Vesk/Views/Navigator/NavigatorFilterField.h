#pragma once

#include "Views/Controls/SearchField.h"

namespace vesk {

class Workspace;

// The navigator's filter: a search field bound to the workspace's filter
// text, without a focus ring. It takes the keyboard focus only when
// clicked.
class NavigatorFilterField : public SearchField {
    Q_OBJECT
public:
    explicit NavigatorFilterField(Workspace &workspace, QWidget *parent = nullptr);

private:
    void follow();

    Workspace &m_workspace;
};

} // namespace vesk
