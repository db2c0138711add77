// The main of every suite that shows web pages: WebEngine wants shared OpenGL
// contexts and its URL schemes before the application object exists, and trusts
// the test server's certificate only through the web page's test digest.
#include "controls/web/QBGeneratedContentSchemeHandler.h"
#include "controls/web/QBWebPage.h"

#include "ZVTestEnvironment.h"
#include "ZVTestHTTPServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QWebEngineUrlScheme>
#include <gtest/gtest.h>

// Under AddressSanitizer: Chromium's allocator in the distribution's WebEngine
// frees some objects with a sized delete of another size, and keeps process-wide
// caches to the end. Neither is ours; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore\nleak:libfontconfig\nleak:libnss3\nleak:libnssutil3\n";
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ZVTestEnvironment::pinDefaults();
    QWebEngineUrlScheme scheme("zelvano-test");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);
    QBGeneratedContentSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("ZelvanoTests");
    QApplication::setApplicationName("ZelvanoTests");
    QBWebPage::setTrustedTestCertificateDigest(
        ZVTestHTTPServer::certificate().digest(QCryptographicHash::Sha256));
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
