#pragma once

#include <QSizePolicy>

namespace vesk {

// A word-wrapped label's size policy: setting one replaces the
// height-for-width flag that QLabel::setWordWrap gave it, and without it
// the layout gives the label one line.
inline QSizePolicy wrappingPolicy(QSizePolicy::Policy horizontal = QSizePolicy::Ignored)
{
    QSizePolicy policy(horizontal, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

} // namespace vesk
