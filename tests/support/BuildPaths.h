#pragma once

#include <QString>

namespace vesk::test {

// The checkout this build was configured from, and its build folder.
QString sourceDir();
QString binaryDir();

} // namespace vesk::test
