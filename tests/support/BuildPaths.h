#pragma once

#include <QString>

namespace vesk::test {

// The checkout this build was configured from, and its build folder.
QString sourceDir();
QString binaryDir();
// The project's version in CMake, the one `vesk` is built with.
QString projectVersion();
// The test area's folder, relative to the checkout (made for each test
// executable).
const char *testArea();

} // namespace vesk::test
