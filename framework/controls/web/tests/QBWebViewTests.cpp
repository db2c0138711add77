/*
 * Runs QBWebView against a local HTTP server and checks loading, completion handlers, title,
 * scheme icon, certificate refusal, templates, generated content and PDF output. A typical test
 * starts a load with a handler from Completions, waits until an error object arrives, and may spin
 * on for a fixed time to show that nothing more follows. The number of recorded errors tells how
 * often the handler ran, and a null error means success. The trusted certificate digest and the
 * application resource folder are static and shared between tests, so a test that changes one puts
 * it back.
 */
#include "controls/web/QBWebView.h"

#include "controls/QBImageExtensions.h"
#include "controls/web/QBGeneratedContentSchemeHandler.h"
#include "controls/web/QBWebPage.h"
#include "WebTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Response = ZVTestHTTPServer::Response;

// A delay holds the answer back, which lets a test act while the load is still under way.
Response html(const QByteArray& body, int delayMs = 0)
{
    auto response = Response::text(200, body, "text/html; charset=utf-8");
    response.delayMs = delayMs;
    return response;
}

// A port on which nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    // With no port given the system picks a free one. The server closes when it goes out of scope,
    // so a later connection to that number is refused.
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Outlives the view: a view destroyed later still reports into it.
struct Completions {
    std::shared_ptr<QList<QBError>> received = std::make_shared<QList<QBError>>();
    QList<QBError>& errors = *received;
    QBWebView::CompletionHandler handler()
    {
        // Captures the shared pointer and not this, so the list lives as long as any copy of the
        // handler. The fixture's view is destroyed after the test body's locals, and a handler
        // still pending then reports into a list that exists.
        return [received = received](const QBError& error) { received->append(error); };
    }
};

class WebViewTest : public testing::Test {
protected:
    WebViewTest()
    {
        server.route("/page", [](const auto&) { return html("<html><head><title>A page</title></head><body>x</body></html>"); });
        server.route("/untitled", [](const auto&) { return html("<html><body>no title</body></html>"); });
        // 1500 ms keeps this load pending long enough to be replaced, yet ends within the 2000 ms
        // that the replacing tests spin.
        server.route("/slow", [](const auto&) { return html("<html><head><title>Slow</title></head></html>", 1500); });
        server.route("/frame", [](const auto&) { return html("<html><body>inner</body></html>", 800); });
        view = std::make_unique<QBWebView>();
        // The width of 400 is also what a template's {{width}} receives in the tests below.
        view->resize(400, 300);
    }

    // True means that the handler ran, not that the page loaded. Pass a fresh Completions: one
    // that already holds an error ends the wait at once.
    bool loadAndWait(const QUrl& url, Completions& completions)
    {
        view->loadRequest(url, completions.handler());
        return waitUntil([&] { return !completions.errors.isEmpty(); });
    }

    // Declared before the view, so it is destroyed after it and is still there when the view goes.
    // The view is held by pointer so that a test can destroy it early.
    ZVTestHTTPServer server;
    std::unique_ptr<QBWebView> view;
};

} // namespace

TEST_F(WebViewTest, CompletionRunsOnceWithNoErrorAndTheTabStateFollowsThePage)
{
    QSignalSpy processing(view.get(), &QBWebView::processingDidChange);
    Completions completions;
    ASSERT_TRUE(loadAndWait(server.url("/page"), completions));
    // Time for a wrong second call to show up before the calls are counted.
    spin(300);
    ASSERT_EQ(completions.errors.size(), 1);
    EXPECT_TRUE(completions.errors.first().isNull());
    EXPECT_FALSE(view->isProcessing());
    // One change to true when the load starts and one more when it ends. The spy is made before
    // the load so that it sees both.
    ASSERT_EQ(processing.size(), 2);
    EXPECT_TRUE(processing.at(0).at(0).toBool());
    // The title may arrive after the completion, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return view->title() == "A page"; }));
    EXPECT_FALSE(view->hasPendingCompletion());
}

TEST_F(WebViewTest, ASecondLoadReplacesTheFirstHandlerAndTheFirstLoadsLateEndCompletesNothing)
{
    Completions first;
    Completions second;
    view->loadRequest(server.url("/slow"), first.handler());
    // Makes sure the first load has really started, which sets this case apart from the next test.
    ASSERT_TRUE(waitUntil([&] { return view->isProcessing(); }));
    view->loadRequest(server.url("/page"), second.handler());
    ASSERT_TRUE(waitUntil([&] { return !second.errors.isEmpty(); }));
    spin(2000); // past the slow page's answer
    // A replaced handler is dropped without a call. Destroying the view is different: there the
    // pending handler receives Cancelled.
    EXPECT_TRUE(first.errors.isEmpty());
    ASSERT_EQ(second.errors.size(), 1);
    EXPECT_TRUE(second.errors.first().isNull());
}

TEST_F(WebViewTest, ASecondLoadBeforeTheFirstStartedStillCompletesOnlyTheSecond)
{
    Completions first;
    Completions second;
    view->loadRequest(server.url("/slow"), first.handler());
    // Requested with no event loop turn in between, so the first load is replaced before its start
    // could be observed.
    view->loadRequest(server.url("/page"), second.handler());
    ASSERT_TRUE(waitUntil([&] { return !second.errors.isEmpty(); }));
    spin(2000);
    EXPECT_TRUE(first.errors.isEmpty());
    ASSERT_EQ(second.errors.size(), 1);
    EXPECT_TRUE(second.errors.first().isNull()) << second.errors.first().message().toStdString();
}

TEST_F(WebViewTest, AFailedLoadGivesTheHandlerTheErrorOnce)
{
    Completions completions;
    ASSERT_TRUE(loadAndWait(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), completions));
    // A failed load could signal its end more than once; the extra time would reveal a second
    // call.
    spin(500);
    ASSERT_EQ(completions.errors.size(), 1);
    EXPECT_EQ(completions.errors.first().domain(), QBWebViewErrorDomain);
    EXPECT_EQ(completions.errors.first().code(), QBWebView::LoadFailed);
    EXPECT_FALSE(view->isProcessing());
}

TEST_F(WebViewTest, SubFramesNeitherCompleteNorEndTheMainLoad)
{
    // One inner frame answers 800 ms late and the other fails to connect, so both a late end and
    // an error from a frame are tried against the main load.
    const QByteArray page = "<html><body><iframe src=\"/frame\"></iframe><iframe src=\"http://127.0.0.1:"
                            + QByteArray::number(closedPort()) + "/\"></iframe></body></html>";
    server.route("/framed", [page](const auto&) { return html(page); });
    Completions completions;
    ASSERT_TRUE(loadAndWait(server.url("/framed"), completions));
    spin(1200); // the slow inner frame ends after the main frame
    ASSERT_EQ(completions.errors.size(), 1);
    // Null although one inner frame failed: the outcome is that of the main frame alone.
    EXPECT_TRUE(completions.errors.first().isNull());
    EXPECT_FALSE(view->isProcessing());
}

TEST_F(WebViewTest, APageWithoutTitleIsUntitled)
{
    Completions completions;
    ASSERT_TRUE(loadAndWait(server.url("/untitled"), completions));
    spin(300);
    EXPECT_EQ(view->title(), "Untitled");
}

TEST_F(WebViewTest, SchemeIconIsSiteUntilAnHttpsPageIsShown)
{
    // Renders the icon at a fixed size and converts it to the same format as the library images,
    // so that the comparison rests on pixels.
    const auto image = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage site = QB::libraryImageNamed("Site").convertToFormat(QImage::Format_ARGB32);
    const QImage secure = QB::libraryImageNamed("Secure").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(site.isNull());
    // If the two images were equal, the icon checks below would prove nothing.
    ASSERT_NE(site, secure);
    EXPECT_EQ(image(view->schemeIcon()), site);

    Completions completions;
    ASSERT_TRUE(loadAndWait(server.url("/page"), completions));
    EXPECT_EQ(image(view->schemeIcon()), secure);

    // The fixture's server speaks https; this one is plain, so the icon has to change back and not
    // just stay as it was last set.
    ZVTestHTTPServer plain(ZVTestHTTPServer::Security::Plain);
    plain.route("/page", [](const auto&) { return html("<html></html>"); });
    Completions again;
    ASSERT_TRUE(loadAndWait(plain.url("/page"), again));
    EXPECT_EQ(image(view->schemeIcon()), site);
}

TEST_F(WebViewTest, GoHomeWithoutHomeLoadsNothingAndWithOneLoadsIt)
{
    view->goHome();
    spin(300);
    EXPECT_FALSE(view->isProcessing());
    EXPECT_TRUE(view->url().isEmpty());

    // Setting the home URL loads nothing by itself; the goHome call below does.
    view->setHomeURL(server.url("/page"));
    view->goHome();
    EXPECT_TRUE(waitUntil([&] { return view->title() == "A page"; }));
}

TEST_F(WebViewTest, AViewDestroyedWithAPendingHandlerCancelsIt)
{
    // A 60 second delay keeps the load from ending before the view is destroyed.
    server.route("/never", [](const auto&) { return html("", 60000); });
    Completions completions;
    view->loadRequest(server.url("/never"), completions.handler());
    ASSERT_TRUE(waitUntil([&] { return view->isProcessing(); }));
    view.reset();
    // Checked without waiting, because the handler must run while the view is being destroyed.
    ASSERT_EQ(completions.errors.size(), 1);
    EXPECT_EQ(completions.errors.first().code(), QBWebView::Cancelled);
}

TEST_F(WebViewTest, CertificatesThatAreNotTrustedAreRefused)
{
    QBWebView::CompletionHandler unused;
    // Without a digest the test server's certificate is no longer accepted. The setting is static,
    // so it also reaches the view that the fixture has already made.
    QBWebPage::setTrustedTestCertificateDigest({});
    QSignalSpy refused(view->webPage(), &QBWebPage::certificateRefused);
    Completions completions;
    const bool ended = loadAndWait(server.url("/page"), completions);
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // the later tests without a trusted server.
    QBWebPage::setTrustedTestCertificateDigest(ZVTestHTTPServer::certificate().digest(QCryptographicHash::Sha256));
    ASSERT_TRUE(ended);
    ASSERT_EQ(completions.errors.size(), 1);
    EXPECT_FALSE(completions.errors.first().isNull());
    EXPECT_EQ(refused.size(), 1);
    // The refusal comes during the TLS handshake, before any HTTP request is sent.
    EXPECT_EQ(server.requestCount("/page"), 0);
}

TEST(WebViewTemplate, PlaceholdersAreFilledInOnePassSoContentIsNeverATemplate)
{
    // The {{width}} inside the content survives because inserted text is not scanned again, and %1
    // survives because it is no argument mark here. The width 320.4 is written as 320, and the
    // unknown {{other}} stays as it stands.
    EXPECT_EQ(QBWebView::fillTemplate("<p>{{content}}</p><i>{{width}}</i>{{other}}", "a {{width}} %@ %1", 320.4),
              "<p>a {{width}} %@ %1</p><i>320</i>{{other}}");
    EXPECT_EQ(QBWebView::fillTemplate("no marks {", "x", 1), "no marks {");
}

TEST(WebViewTemplate, LibNamesAreTheFrameworksOthersTheApplications)
{
    EXPECT_EQ(QBWebView::templatePath("lib:HelpTemplate"), ":/framework/html/HelpTemplate.html");
    // Shows that the path leads to a template built into the resources, not merely that the name
    // is formed correctly.
    EXPECT_TRUE(QFile::exists(QBWebView::templatePath("lib:HelpTemplate")));
    EXPECT_EQ(QBWebView::templatePath("Template"), QBWebView::applicationResourceFolder() + "/Template.html");
}

TEST_F(WebViewTest, GeneratedContentRunsNoScriptAndReachesNoServer)
{
    Completions completions;
    // The content carries a template mark, a script and an image on the test server, so one load
    // tries all three.
    const QString content = QStringLiteral("<h1 id=\"h\">Help {{width}}</h1><script>document.title = 'script ran';</script>"
                                           "<img src=\"%1\">")
                                .arg(server.url("/image.png").toString());
    view->loadContent(content, "lib:HelpTemplate", completions.handler());
    ASSERT_TRUE(waitUntil([&] { return !completions.errors.isEmpty(); }));
    ASSERT_TRUE(completions.errors.first().isNull());
    // Leaves time for a script or an image request to take effect; without it the two checks below
    // could pass too early.
    spin(500);
    EXPECT_NE(view->title(), "script ran");
    EXPECT_EQ(server.requestCount("/image.png"), 0);
    QString text;
    // toPlainText returns at once and delivers the text later through the callback, hence the
    // wait.
    view->page()->toPlainText([&](const QString& result) { text = result; });
    ASSERT_TRUE(waitUntil([&] { return !text.isEmpty(); }));
    EXPECT_TRUE(text.contains("Help {{width}}"));

    // The next ordinary page runs its scripts again.
    server.route("/script", [](const auto&) { return html("<script>document.title = 'script ran';</script>"); });
    // Uses the same view, so a script ban left over from the generated page would show here.
    Completions next;
    ASSERT_TRUE(loadAndWait(server.url("/script"), next));
    EXPECT_TRUE(waitUntil([&] { return view->title() == "script ran"; }));
}

TEST_F(WebViewTest, ApplicationTemplatesComeFromItsFolderAndAMissingOneIsReported)
{
    QTemporaryDir folder;
    const QString previous = QBWebView::applicationResourceFolder();
    QBWebView::setApplicationResourceFolder(folder.path());
    QFile file(folder.filePath("Template.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Log {{width}}</title></head><body>{{content}}</body></html>");
    // Closing flushes the template to disk before loadContent reads it.
    file.close();

    Completions completions;
    view->loadContent("<b>entries</b>", "Template", completions.handler());
    ASSERT_TRUE(waitUntil([&] { return !completions.errors.isEmpty(); }));
    EXPECT_TRUE(completions.errors.first().isNull());
    // The fixture made the view 400 wide, so "Log {{width}}" becomes "Log 400".
    EXPECT_TRUE(waitUntil([&] { return view->title() == "Log 400"; }));

    Completions missing;
    // Both calls share one handler list and report before they return: the size is checked with no
    // wait, and the folder can be put back straight after them.
    view->loadContent("x", "NoSuchTemplate", missing.handler());
    view->loadFile("NoSuchPage", "", missing.handler());
    QBWebView::setApplicationResourceFolder(previous);
    ASSERT_EQ(missing.errors.size(), 2);
    EXPECT_EQ(missing.errors.at(0).code(), QBWebView::TemplateMissing);
    EXPECT_EQ(missing.errors.at(1).code(), QBWebView::TemplateMissing);
}

TEST_F(WebViewTest, PrintsToPdfWithBackgroundsAndSizesToItsContents)
{
    view->show(); // a page lays out only while shown
    Completions completions;
    view->loadContent("<div style=\"width:900px;height:700px;background:#c00\">x</div>", "", completions.handler());
    ASSERT_TRUE(waitUntil([&] { return !completions.errors.isEmpty(); }));
    // The contents size may follow the completion, and sizeToFit needs the final one. The 900 by
    // 700 block exceeds the 400 by 300 view, so fitting has to enlarge it both ways.
    ASSERT_TRUE(waitUntil([&] { return view->page()->contentsSize().width() >= 900; }));
    view->sizeToFit();
    EXPECT_GE(view->width(), 900);
    EXPECT_GE(view->height(), 700);

    QTemporaryDir folder;
    const QString path = folder.filePath("page.pdf");
    Completions printed;
    view->printToPdf(path, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), printed.handler());
    // The PDF is written in the background and reported through its own handler, with up to 30
    // seconds allowed.
    ASSERT_TRUE(waitUntil([&] { return !printed.errors.isEmpty(); }, 30000));
    EXPECT_TRUE(printed.errors.first().isNull());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    EXPECT_TRUE(view->webPage()->settings()->testAttribute(QWebEngineSettings::PrintElementBackgrounds));
}

TEST_F(WebViewTest, GeneratedContentAboveTheDataURLLimitShowsWholeWithItsFolder)
{
    QTemporaryDir folder;
    QFile style(folder.filePath("style.css"));
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.write("body { color: #123456; }");
    style.close();
    const QString previous = QBWebView::applicationResourceFolder();
    QBWebView::setApplicationResourceFolder(folder.path());

    auto* handler = QBGeneratedContentSchemeHandler::handlerForProfile(view->page()->profile());
    // Attached before the load, so that no resource request is missed.
    QSignalSpy resources(handler, &QBGeneratedContentSchemeHandler::resourceRequested);
    // 3 * 1024 * 1024 = 3,145,728 characters, more than the 2 MB that Qt WebEngine can show from a
    // data URL.
    const QString filler(3 * 1024 * 1024, QLatin1Char('a'));
    // One stylesheet lies in the page's folder and the other points above it, to try both a served
    // and a refused resource.
    const QString content = "<link rel=\"stylesheet\" href=\"style.css\"><link rel=\"stylesheet\" href=\"../x.css\">"
                            "<p>" + filler + "</p><p>last line</p>";
    Completions completions;
    view->loadContent(content, "", completions.handler());
    ASSERT_TRUE(waitUntil([&] { return !completions.errors.isEmpty(); }, 30000));
    QBWebView::setApplicationResourceFolder(previous);
    ASSERT_TRUE(completions.errors.first().isNull()) << completions.errors.first().message().toStdString();
    QString text;
    view->page()->toPlainText([&](const QString& result) { text = result; });
    ASSERT_TRUE(waitUntil([&] { return !text.isEmpty(); }, 30000));
    // The last paragraph proves that the end of the text was not cut off; the size check below
    // proves that the filler came through too.
    EXPECT_TRUE(text.endsWith("last line"));
    EXPECT_GT(text.size(), filler.size());
    ASSERT_TRUE(waitUntil([&] { return resources.size() >= 1; }));
    // Only the first request was waited for; this gives the second stylesheet time to be asked for
    // as well.
    spin(300);
    // The page's own file is served; a path that leaves its folder never is (WebEngine may
    // already resolve "../x.css" to the root, which the folder does not hold either).
    QMap<QString, bool> served;
    for (const QList<QVariant>& call : resources)
        served.insert(call.at(0).toString(), call.at(1).toBool());
    // value() gives false for an absent key, so this also fails when the stylesheet was never
    // requested.
    EXPECT_EQ(served.value("/style.css"), true);
    // Taken out so that the loop can demand a refusal for every path that remains.
    served.remove("/style.css");
    for (auto entry = served.begin(); entry != served.end(); ++entry)
        EXPECT_FALSE(entry.value()) << entry.key().toStdString();

    // Served until the view moves on.
    EXPECT_EQ(handler->pageCount(), 1);
    Completions next;
    view->loadContent("<p>small</p>", "", next.handler());
    // Checked right after the call: the old page is released as soon as the new load is requested,
    // and small content does not register a page with the handler.
    EXPECT_EQ(handler->pageCount(), 0);
}

TEST(GeneratedContentScheme, ResourcesStayInsideThePageFolder)
{
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath(":/app/html", "/style.css"), ":/app/html/style.css");
    // A folder given with a trailing slash must not produce a double slash in the result.
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath("/srv/pages/", "/img/a.png"), "/srv/pages/img/a.png");
    // A ".." is resolved and not refused outright; what counts is that the result lies inside the
    // folder.
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath("/srv/pages", "/img/../a.png"), "/srv/pages/a.png");
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath("/srv/pages", "/../secret"), "");
    // Resolves to /srv/pages2/x, which begins with the same characters as /srv/pages. Comparing
    // prefixes without the separating slash would let it through.
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath("/srv/pages", "/a/../../pages2/x"), "");
    // Names the folder itself and no file in it.
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath("/srv/pages", "/"), "");
    EXPECT_EQ(QBGeneratedContentSchemeHandler::resourcePath("", "/a.css"), "");
}
