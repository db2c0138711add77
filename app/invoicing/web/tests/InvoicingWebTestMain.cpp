// The main of the invoice printing tests: WebEngine wants shared OpenGL
// contexts and its URL schemes before the application object exists.
#include "controls/web/QBGeneratedContentSchemeHandler.h"

#include "ZVTestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// Under AddressSanitizer: the distribution's WebEngine frees some objects with a
// sized delete of another size and keeps process-wide caches to the end.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libfontconfig\nleak:libnss3\nleak:libnssutil3\n";
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ZVTestEnvironment::pinDefaults();
    QBGeneratedContentSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("ZelvanoTests");
    QApplication::setApplicationName("ZelvanoTests");
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
