#pragma once

#include <QString>
#include <QStringList>

namespace vesk::ListText {

// Items as a sentence lists them: "a", "a and b", "a, b and c"; empty for
// none.
QString joined(const QStringList &items);

} // namespace vesk::ListText
