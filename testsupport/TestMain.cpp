// The one main of every test executable: a Qt application object on the
// offscreen platform, a fixed locale and time zone unless a test sets its own.
#include <QApplication>
#include <QNetworkAccessManager>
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
    // A network access manager's own thread hands its last objects back to this one
    // as deferred deletions when the manager goes; left to the application's
    // destructor, they would never run and the leak check would fail at random.
    for (QNetworkAccessManager* manager : application.findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly))
        delete manager;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
