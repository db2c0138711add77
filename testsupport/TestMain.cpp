// The one main of every test executable: a Qt application object on the
// offscreen platform, a fixed locale and time zone unless a test sets its own.
#include <QApplication>
#include <gtest/gtest.h>

#include "ZVTestEnvironment.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ZVTestEnvironment::pinDefaults();
    QApplication application(argc, argv);
    QApplication::setOrganizationName("ZelvanoTests");
    QApplication::setApplicationName("ZelvanoTests");
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Tests turn the loop with processEvents(), which never runs deferred deletions
    // posted at the top level: run them now, so that the leak check at exit sees only
    // what was really lost.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
