#include "TestSupport.h"

#include "Views/Web/WebEngineSetup.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (int status = vesk::test::runStandInIfRequested(argc, argv); status >= 0)
        return status;
    vesk::test::useOwnRLibrary();
    // Has to come before QApplication, which reads it; a platform already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vesk::WebEngineSetup::prepare();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
