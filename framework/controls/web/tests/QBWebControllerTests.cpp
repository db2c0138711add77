/*
 * Tests the tabbed browser as a host uses it: addresses and tabs, downloads, printing, the bar's
 * look and a refused certificate. The fixture joins a local HTTPS server, a delegate that records
 * its calls, a temporary download folder and a shown controller; tests add routes, load a page and
 * wait for titles, button states or delegate calls. File names for downloads and typed addresses
 * are also checked directly, without a page. Where a modal dialog would block the test, a timer
 * answers it.
 */
#include "controls/web/QBWebController.h"

#include "controls/QBAlert.h"
#include "controls/QBGradient.h"
#include "controls/QBTextField.h"
#include "controls/web/QBDownloadFileName.h"
#include "controls/web/QBWebControllerBarView.h"
#include "controls/web/QBWebPage.h"
#include "controls/web/QBWebView.h"
#include "controls/web/QBWebViewDelegate.h"
#include "WebTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTimer>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Response = ZVTestHTTPServer::Response;

Response html(const QByteArray& body)
{
    return Response::text(200, body, "text/html; charset=utf-8");
}

// The attachment header is what makes WebEngine download the answer instead of showing it. The
// name goes into the header unchanged, so a test can suggest a path such as "../../statement.qif".
Response attachment(const QByteArray& name, const QByteArray& body)
{
    auto response = Response::text(200, body, "application/octet-stream");
    response.headers.append({"Content-Disposition", "attachment; filename=\"" + name + "\""});
    return response;
}

// Records the calls and answers download questions with a policy the test can set beforehand. A
// null entry in shown means that no tab is current any more.
struct RecordingDelegate : QBWebViewDelegate {
    QList<QBWebView*> shown;
    QStringList downloaded;
    DownloadPolicy policy = DownloadPolicy::Undecided;
    void webViewWillShow(QBWebView* webView) override { shown.append(webView); }
    void webViewDidDownloadFile(const QString& path) override { downloaded.append(path); }
    DownloadPolicy decidePolicyForDownload(QBWebView*, const QString&, const QUrl&) override { return policy; }
};

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden and system files and subfolders are included, so a partial download under a temporary
    // name is found as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class WebControllerTest : public testing::Test {
protected:
    WebControllerTest()
    {
        server.route("/home", [](const auto&) { return html("<html><head><title>Bank</title></head><body><a id=l href=/other>o</a></body></html>"); });
        server.route("/other", [](const auto&) { return html("<html><head><title>Other</title></head></html>"); });
        controller = std::make_unique<QBWebController>(&delegate);
        // Set before a page is loaded, so the tests' downloads stay out of the user's own folder.
        controller->setDownloadsFolder(downloads.path());
        controller->view()->resize(800, 600);
        controller->view()->show();
    }

    ZVTestHTTPServer server;
    RecordingDelegate delegate;
    QTemporaryDir downloads;
    // Declared last and so destroyed first, while the delegate it points to, the download folder
    // and the server still exist.
    std::unique_ptr<QBWebController> controller;
};

} // namespace

TEST(DownloadFileName, SuggestedNamesBecomeOneSafeComponent)
{
    // Only the part after the last slash or backslash is kept, then leading and trailing dots go:
    // "../../.bashrc" gives ".bashrc" and then "bashrc". Names with nothing left become
    // "Download". Control characters are dropped, and so is the right-to-left mark U+202E, which
    // would make "invoice…fdp.exe" read like a PDF's name. An "e" followed by a combining accent
    // becomes the single character "é".
    const std::pair<QString, QString> cases[] = {
        {"statement.qif", "statement.qif"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\me\\evil.exe", "evil.exe"},
        {"..", "Download"},
        {"...", "Download"},
        {"", "Download"},
        {"  padded.csv  ", "padded.csv"},
        {QString::fromUtf8("a\x01\nb\tc.txt"), "abc.txt"},
        {QString::fromUtf8("invoice\u202Efdp.exe"), "invoicefdp.exe"},
        {QString::fromUtf8("Rele\u0301ve\u0301.ofx"), QString::fromUtf8("Rel\u00E9v\u00E9.ofx")},
        {"trailing.", "trailing"},
    };
    for (const auto& [suggested, expected] : cases)
        EXPECT_EQ(QBDownloadFileName::safeComponent(suggested), expected) << suggested.toStdString();

    // The limit is in bytes: 300 letters "é" take 600 bytes, 604 with the ending. The stem is what
    // gets cut; with 4 bytes kept for ".pdf", at most 125 of the letters fit into 255.
    const QString longName = QString(300, QChar(0x00E9)) + ".pdf";
    const QString safe = QBDownloadFileName::safeComponent(longName);
    EXPECT_LE(safe.toUtf8().size(), 255);
    EXPECT_TRUE(safe.endsWith(".pdf"));
}

TEST(DownloadFileName, TheMoveNeverOverwritesAndStaysInItsFolder)
{
    QTemporaryDir folder;
    QTemporaryDir source;
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write(folder.filePath("statement.qif"), "old");
    write(source.filePath("part"), "new");
    // The suggested name both points out of the folder and, once reduced to its last part,
    // collides with the file already there, so one move tests both rules.
    const QString moved = QBDownloadFileName::moveIntoFolder(source.filePath("part"), folder.path(), "../statement.qif");
    EXPECT_EQ(QFileInfo(moved).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_NE(moved, folder.filePath("statement.qif"));
    EXPECT_EQ(readFile(folder.filePath("statement.qif")), "old");
    EXPECT_EQ(readFile(moved), "new");
    // The source must be gone: a copy left behind would be a stray partial file after a download.
    EXPECT_FALSE(QFile::exists(source.filePath("part")));
}

TEST(WebControllerAddress, TypedTextBecomesAnHttpsURLOrNothing)
{
    // Blanks around the text are cut and https is added when no scheme was typed. A typed http
    // scheme is kept, and the scheme's case does not matter.
    EXPECT_EQ(QBWebController::URLFromTypedText("  bank.example/login "), QUrl("https://bank.example/login"));
    EXPECT_EQ(QBWebController::URLFromTypedText("http://bank.example/"), QUrl("http://bank.example/"));
    EXPECT_EQ(QBWebController::URLFromTypedText("HTTPS://bank.example/"), QUrl("https://bank.example/"));
    EXPECT_FALSE(QBWebController::URLFromTypedText("").isValid());
    EXPECT_FALSE(QBWebController::URLFromTypedText("   ").isValid());
    EXPECT_FALSE(QBWebController::URLFromTypedText("not a url").isValid());
    // A scheme without a host is not an address, so it gives an invalid URL like empty text does.
    EXPECT_FALSE(QBWebController::URLFromTypedText("http://").isValid());
}

TEST_F(WebControllerTest, SelectingByHomeURLReusesTheTabEvenAfterItNavigated)
{
    controller->selectWebViewWithHomeURL(server.url("/home"));
    ASSERT_EQ(controller->webViews().size(), 1);
    QBWebView* first = controller->currentWebView();
    ASSERT_TRUE(waitUntil([&] { return first->title() == "Bank"; }));
    EXPECT_TRUE(waitUntil([&] { return controller->URLField()->text() == server.url("/home").toString(); }));
    EXPECT_TRUE(controller->homeButton()->isEnabled());
    EXPECT_EQ(controller->tabBar()->tabToolTip(0), "Bank");
    // Moves the same tab on to another page, so its current address no longer equals its home
    // address. No handler is given; the title tells when the page is there.
    first->loadRequest(server.url("/other"), {});
    ASSERT_TRUE(waitUntil([&] { return first->title() == "Other"; }));
    EXPECT_TRUE(waitUntil([&] { return controller->backButton()->isEnabled(); }));

    // A second tab takes over as current, so that selecting the first again has a visible effect.
    controller->setCurrentWebView(controller->createWebViewWithHomeURL(QUrl()));
    EXPECT_EQ(controller->webViews().size(), 2);
    // The tab is looked up by its home address, not by the page it shows. A lookup by page would
    // find nothing here and open a third tab.
    controller->selectWebViewWithHomeURL(server.url("/home"));
    EXPECT_EQ(controller->currentWebView(), first);
    EXPECT_EQ(controller->webViews().size(), 2);
    EXPECT_EQ(controller->tabBar()->currentIndex(), 0);
}

TEST_F(WebControllerTest, ClosingTheCurrentViewClearsTheBarAndTellsTheDelegate)
{
    controller->selectWebViewWithHomeURL(server.url("/home"));
    ASSERT_TRUE(waitUntil([&] { return controller->currentWebView()->title() == "Bank"; }));
    controller->closeWebView(controller->currentWebView());
    EXPECT_EQ(controller->currentWebView(), nullptr);
    EXPECT_TRUE(controller->URLField()->text().isEmpty());
    EXPECT_TRUE(controller->schemeImageView()->pixmap().isNull());
    EXPECT_FALSE(controller->reloadButton()->isEnabled());
    ASSERT_FALSE(delegate.shown.isEmpty());
    // The null call is how the host learns that no view is left; the bar is emptied along with it.
    EXPECT_EQ(delegate.shown.last(), nullptr);
    EXPECT_EQ(controller->tabBar()->count(), 0);
}

namespace {

// A host without TLS: a TLS hello is cut off at once, plain HTTP gets a page.
class PlainOnlyServer : public QTcpServer {
public:
    PlainOnlyServer()
    {
        // No port is given, so the system picks a free one, which the test reads back with
        // serverPort.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray data = socket->readAll();
                    // A TLS handshake does not begin with "GET", so the first bytes are enough to
                    // tell an https attempt from a plain request. The abort makes that attempt
                    // fail quickly instead of hanging until a timeout.
                    if (!data.startsWith("GET")) {
                        socket->abort();
                        return;
                    }
                    const QByteArray body = "<html><head><title>Plain</title></head></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Unlike abort, this sends the bytes still waiting before it closes, so the
                    // answer arrives whole.
                    socket->disconnectFromHost();
                });
                // The server would otherwise keep each finished socket until it is destroyed
                // itself.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

} // namespace

TEST_F(WebControllerTest, ATypedAddressTriesHttpsFirstThenFallsBackToHttp)
{
    PlainOnlyServer plain;
    const QString address = QStringLiteral("127.0.0.1:%1/page").arg(plain.serverPort());
    // The blanks check the trimming on this path too. The address is first tried with https, the
    // server cuts that off, and the same address is then loaded with http.
    controller->loadURL("  " + address + " ");
    ASSERT_EQ(controller->webViews().size(), 1);
    QBWebView* webView = controller->currentWebView();
    ASSERT_TRUE(waitUntil([&] { return webView->title() == "Plain"; }));
    EXPECT_EQ(controller->URLField()->text(), "http://" + address);
    // The home address follows the form that worked, so going home does not repeat the failed
    // https attempt.
    EXPECT_EQ(webView->homeURL(), QUrl("http://" + address));

    // A secure host stays on https.
    controller->loadURL(QStringLiteral("127.0.0.1:%1/other").arg(server.port()));
    // The same tab is used again: an earlier fallback to http must not carry over to the next
    // typed address.
    ASSERT_TRUE(waitUntil([&] { return webView->title() == "Other"; }));
    EXPECT_TRUE(controller->URLField()->text().startsWith("https://"));
}

TEST_F(WebControllerTest, APageWindowOpensAsTheCurrentTab)
{
    server.route("/opener", [](const auto&) { return html("<html><body><script>window.open('/other');</script></body></html>"); });
    controller->selectWebViewWithHomeURL(server.url("/opener"));
    QBWebView* opener = controller->currentWebView();
    // The script opens its window while the page loads; the controller must turn it into a tab of
    // its own instead of a separate window.
    ASSERT_TRUE(waitUntil([&] { return controller->webViews().size() == 2; }));
    EXPECT_NE(controller->currentWebView(), opener);
    EXPECT_TRUE(waitUntil([&] { return controller->currentWebView()->title() == "Other"; }));
}

// A screen that shows the browser holds its view: the screen may go first.
TEST_F(WebControllerTest, AControllerOutlivingItsViewGoesQuietly)
{
    auto host = std::make_unique<QWidget>();
    controller->selectWebViewWithHomeURL(server.url("/home"));
    // Hands the view to a parent that dies first. Qt deletes children with their parent, so the
    // reset below destroys the view behind the controller's back.
    controller->view()->setParent(host.get());
    host.reset();
    EXPECT_FALSE(controller->isViewLoaded());
    // The controller is destroyed here and not by the fixture, so a second deletion of the view
    // would show up inside this test.
    controller.reset();
}

TEST_F(WebControllerTest, DownloadsLandUnderSafeNewNamesAndReachTheDelegate)
{
    // A file of the same name is already there, and the server suggests a path that climbs two
    // folders up; the download must neither replace the one nor follow the other.
    QFile existing(QDir(downloads.path()).filePath("statement.qif"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    server.route("/statement", [](const auto&) { return attachment("../../statement.qif", "!Type:Bank\n"); });
    controller->selectWebViewWithHomeURL(server.url("/statement"));
    ASSERT_TRUE(waitUntil([&] { return !delegate.downloaded.isEmpty(); }));
    const QString path = delegate.downloaded.first();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(downloads.path()).absoluteFilePath());
    EXPECT_NE(QFileInfo(path).fileName(), "statement.qif");
    EXPECT_EQ(readFile(path), "!Type:Bank\n");
    EXPECT_EQ(readFile(existing.fileName()), "mine");
    // Two entries, the old file and the new one. Hidden entries and folders are counted as well,
    // so a temporary folder left behind would fail the check.
    EXPECT_EQ(QDir(downloads.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(WebControllerTest, AFailedDownloadIsShownAndLeavesNoFile)
{
    server.route("/cut", [](const auto&) {
        auto response = attachment("cut.qif", QByteArray(200000, 'x'));
        // The connection drops after 1,000 of the 200,000 bytes, so the download starts properly
        // and then breaks off.
        response.dropAfter = 1000;
        return response;
    });
    QStringList failures;
    // Connected before the load, so the failure cannot come too early to be seen. The list keeps
    // each report.
    QObject::connect(controller.get(), &QBWebController::downloadDidFail,
                     [&](const QString& name, const QString&) { failures.append(name); });
    controller->selectWebViewWithHomeURL(server.url("/cut"));
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 30000));
    EXPECT_EQ(failures.first(), "cut.qif");
    EXPECT_TRUE(delegate.downloaded.isEmpty());
    // No partial file anywhere below the folder (WebEngine may still hold a
    // second, idle request for the same address in a folder of its own).
    EXPECT_TRUE(waitUntil([&] { return filesBelow(downloads.path()).isEmpty(); }, 5000))
        << filesBelow(downloads.path()).join(",").toStdString();
    // Exactly one alert: a failure reported twice would stack a second one on the window.
    auto alerts = controller->view()->window()->findChildren<QBAlert*>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first()->informativeText().contains("cut.qif"));
}

TEST_F(WebControllerTest, TheDelegateCanRefuseADownload)
{
    // Set before the load, because the delegate is asked as soon as the download arrives.
    delegate.policy = QBWebViewDelegate::DownloadPolicy::Ignore;
    server.route("/statement", [](const auto&) { return attachment("statement.qif", "data"); });
    controller->selectWebViewWithHomeURL(server.url("/statement"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/statement") == 1; }));
    // The request alone does not show how the download was decided, so the event loop runs on to
    // let an unwanted file appear.
    spin(800);
    EXPECT_TRUE(delegate.downloaded.isEmpty());
    EXPECT_TRUE(filesBelow(downloads.path()).isEmpty());
}

TEST_F(WebControllerTest, TheAccessorySitsAtTheRightEndOnceAndZoomFollowsTheRules)
{
    auto* accessory = new QLabel("Import");
    controller->setAccessoryBarView(accessory);
    // Setting the same view again is deliberate; it must still sit in the bar just once.
    controller->setAccessoryBarView(accessory);
    EXPECT_EQ(accessory->parentWidget(), controller->barView());
    EXPECT_EQ(controller->barView()->findChildren<QLabel*>().count(accessory), 1);
    // Null takes the accessory out and leaves it without a parent, so the test owns it again and
    // has to delete it.
    controller->setAccessoryBarView(nullptr);
    EXPECT_EQ(accessory->parentWidget(), nullptr);
    delete accessory;

    // Without a web view there is nothing to zoom.
    EXPECT_FALSE(controller->zoomInButton()->isEnabled());
    controller->selectWebViewWithHomeURL(server.url("/home"));
    EXPECT_TRUE(controller->zoomInButton()->isEnabled());
    // A new page is already at its actual size, so that button wakes only once the zoom has
    // changed, and sleeps again after zoom(1).
    EXPECT_FALSE(controller->zoomActualButton()->isEnabled());
    controller->zoom(2);
    EXPECT_TRUE(controller->zoomActualButton()->isEnabled());
    controller->zoom(1);
    EXPECT_FALSE(controller->zoomActualButton()->isEnabled());
}

TEST_F(WebControllerTest, TabsAreThreeHundredWideWhileThereIsRoomThenShareTheBar)
{
    controller->setCurrentWebView(controller->createWebViewWithHomeURL(QUrl()));
    QTabBar* tabs = controller->tabBar();
    // The width is known only after layout. It has to pass 600 so that a single tab has room for
    // its full 300.
    ASSERT_TRUE(waitUntil([&] { return tabs->width() > 600; }));
    EXPECT_EQ(tabs->tabRect(0).width(), 300);
    for (int more = 0; more < 4; ++more)
        controller->setCurrentWebView(controller->createWebViewWithHomeURL(QUrl()));
    // Five tabs at full width need 1,500, more than the 800-wide view has, so they share: a bar of
    // 700 would give 140 each.
    const int shared = tabs->width() / 5;
    // Guards the loop below: if the share reached 300, the test would not show any shrinking.
    ASSERT_LT(shared, 300);
    for (int index = 0; index < tabs->count(); ++index)
        EXPECT_EQ(tabs->tabRect(index).width(), shared) << "tab " << index;

    controller->view()->resize(1800, 600);
    // Above 1,500 there is room for five full tabs again.
    ASSERT_TRUE(waitUntil([&] { return tabs->width() > 1500; }));
    EXPECT_EQ(tabs->tabRect(4).width(), 300) << "room again: back to full width";
}

TEST(WebControllerBar, TheGradientFollowsTheWindowsActiveState)
{
    QBWebControllerBarView bar;
    // The bar has not been shown yet and so cannot be in an active window; this gives the inactive
    // colours to compare with later.
    bar.updateGradient();
    ASSERT_TRUE(bar.gradient().has_value());
    EXPECT_EQ(bar.gradient()->startColor(), QColor::fromRgbF(1, 1, 1));
    EXPECT_EQ(bar.gradient()->endColor(), QColor::fromRgbF(0.875, 0.875, 0.875));

    bar.show();
    QApplication::setActiveWindow(&bar);
    ASSERT_TRUE(waitUntil([&] { return bar.isActiveWindow(); }));
    EXPECT_EQ(bar.gradient()->startColor(), QColor::fromRgbF(0.89, 0.89, 0.886)) << "the active window's darker bar";
    EXPECT_EQ(bar.gradient()->endColor(), QColor::fromRgbF(0.69, 0.686, 0.686));

    QApplication::setActiveWindow(nullptr);
    // The event is also sent by hand, so the bar gets it even if clearing the active window does
    // not deliver one.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&bar, &deactivate);
    ASSERT_TRUE(waitUntil([&] { return !bar.isActiveWindow(); }));
    EXPECT_EQ(bar.gradient()->startColor(), QColor::fromRgbF(1, 1, 1)) << "back to the inactive bar";
}

TEST_F(WebControllerTest, PrintingAsksForThePageSetupThenPrintsUnderThePageTitle)
{
    server.route("/invoice", [](const auto&) {
        return html("<html><head><title>Invoice 42</title></head><body><p>Total 12.50</p></body></html>");
    });
    controller->selectWebViewWithHomeURL(server.url("/invoice"));
    QBWebView* page = controller->currentWebView();
    ASSERT_TRUE(waitUntil([&] { return page->title() == "Invoice 42"; }));

    // The page setup comes first; the test answers it, once declining and once
    // accepting with a PDF file as the printer.
    const QString pdf = downloads.filePath(QStringLiteral("printed.pdf"));
    // Taken from the dialog and read after it has closed, so the test relies on the printer living
    // longer than its page setup.
    QPrinter* printer = nullptr;
    int setups = 0;
    bool accept = false;
    QTimer answer;
    // Runs for the whole test and answers from inside the dialog's own event loop, where the test
    // body cannot act. The flag is read at each dialog, so the same timer first declines and later
    // accepts.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* setup = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        if (!setup)
            return;
        ++setups;
        printer = setup->printer();
        if (!accept) {
            setup->reject();
            return;
        }
        // An output file name makes QPrinter write a PDF instead of using a device.
        printer->setOutputFileName(pdf);
        setup->accept();
    });
    answer.start(20);

    page->page()->runJavaScript(QStringLiteral("window.print()"));
    ASSERT_TRUE(waitUntil([&] { return setups == 1; }));
    // Gives a print that should not happen time to leave its file before the check.
    spin(300);
    EXPECT_FALSE(QFile::exists(pdf)) << "declining the page setup prints nothing";

    accept = true;
    page->page()->runJavaScript(QStringLiteral("window.print()"));
    ASSERT_TRUE(waitUntil([&] { return setups == 2; }));
    // The file grows while it is written, so a size above zero is not enough; the closing marker
    // shows that the PDF is complete.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(pdf).size() > 0 && readFile(pdf).endsWith("%%EOF\n"); }));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->docName(), QStringLiteral("Invoice 42")) << "the job is named after the page";
    EXPECT_TRUE(readFile(pdf).startsWith("%PDF"));
}

TEST_F(WebControllerTest, ARefusedCertificateIsShownInTheWindow)
{
    // With an empty digest the page no longer accepts the test server's certificate. The setting
    // is static and so reaches beyond this test's own controller.
    QBWebPage::setTrustedTestCertificateDigest({});
    controller->selectWebViewWithHomeURL(server.url("/home"));
    const bool shown = waitUntil([&] { return !controller->view()->window()->findChildren<QBAlert*>().isEmpty(); });
    // Put back before the assertion, because a failing ASSERT leaves the test at once and later
    // tests would then have their connections refused.
    QBWebPage::setTrustedTestCertificateDigest(ZVTestHTTPServer::certificate().digest(QCryptographicHash::Sha256));
    ASSERT_TRUE(shown);
    const auto* alert = controller->view()->window()->findChildren<QBAlert*>().first();
    EXPECT_EQ(alert->messageText(), "The connection is not secure.");
    EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("https://127.0.0.1:%1").arg(server.port())));
    // The connection ended at the certificate, before the page's address was sent to the server.
    EXPECT_EQ(server.requestCount("/home"), 0);
}
