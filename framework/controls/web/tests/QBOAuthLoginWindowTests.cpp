/*
 * Drives the login window against a local HTTPS server and checks how a login flow ends: with the
 * redirect URL, or with no URL when the window is closed or its start is refused. Each fixture
 * test sets up its routes first, then opens a window whose handler appends to a shared result
 * list, and waits on that list or on the server's request counts. Checks that something did not
 * happen let the event loop run a little longer first. The last tests answer the page's JavaScript
 * panels from a timer, because those panels are modal.
 */
#include "controls/web/QBOAuthLoginWindow.h"

#include "controls/QBAlert.h"
#include "controls/QBTextField.h"
#include "controls/web/QBWebView.h"
#include "platform/QBUserDefaults.h"
#include "WebTestSupport.h"
#include "ZVTestHTTPServer.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Response = ZVTestHTTPServer::Response;

Response html(const QByteArray& body)
{
    return Response::text(200, body, "text/html; charset=utf-8");
}

// Navigates from script as the page loads, without a user's click. A relative address such as
// "/reload" is resolved against the page's own origin.
QByteArray navigateTo(const QString& url)
{
    return "<html><body><script>location.href = '" + url.toUtf8() + "';</script></body></html>";
}

// Keeps every answer in order rather than just the last, so a test can tell one call from two. An
// entry without a value means that the flow ended with no URL.
struct Results {
    std::shared_ptr<QList<std::optional<QUrl>>> received = std::make_shared<QList<std::optional<QUrl>>>();
    // Refers to the list made by the member above, which must stay declared first because members
    // are initialised in that order.
    QList<std::optional<QUrl>>& urls = *received;
    QBOAuthLoginWindow::CompletionHandler handler()
    {
        // Captures the shared pointer and not the struct, so a window that still holds the handler
        // after the Results is gone appends to a living list.
        return [received = received](const std::optional<QUrl>& url) { received->append(url); };
    }
};

class LoginWindowTest : public testing::Test {
protected:
    LoginWindowTest()
    {
        // The redirect address has a real page behind it, so a navigation that is let through gets
        // an ordinary answer and shows up in the request count.
        server.route("/callback", [](const auto&) { return html("<html>reached</html>"); });
    }

    std::unique_ptr<QBOAuthLoginWindow> open(const QString& startPath, const QUrl& redirect)
    {
        auto window = std::make_unique<QBOAuthLoginWindow>("Log in", server.url(startPath), redirect, results.handler());
        window->show();
        return window;
    }

    ZVTestHTTPServer server;
    Results results;
};

} // namespace

TEST(LoginWindowMatching, SchemeHostEffectivePortAndPathMustAllAgree)
{
    struct Case {
        const char* url;
        const char* reference;
        bool matches;
    };
    const Case cases[] = {
        {"https://bank.example/cb?code=1#x", "https://bank.example/cb", true},
        {"https://bank.example:443/cb", "https://bank.example/cb", true},
        {"https://BANK.example/cb", "https://bank.example/cb", true},
        {"http://bank.example/cb", "https://bank.example/cb", false},
        {"https://bank.example:8443/cb", "https://bank.example/cb", false},
        {"https://evil.example/cb", "https://bank.example/cb", false},
        {"https://bank.example.evil.example/cb", "https://bank.example/cb", false},
        {"https://bank.example/cb/more", "https://bank.example/cb", false},
        {"https://bank.example/CB", "https://bank.example/cb", false},
        {"zelvano-test://callback/done?code=2", "zelvano-test://callback/done", true},
        {"file:///cb", "file:///cb", false},
        {"https://bank.example/cb", "", false},
        {"about:blank", "about:blank", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBOAuthLoginWindow::matches(QUrl(c.url), QUrl(c.reference)), c.matches) << c.url << " vs " << c.reference;
}

// Plain http is accepted only for the loopback forms, by IPv4 address, IPv6 address or name, and
// the port plays no part; an empty URL is refused as well.
TEST(LoginWindowMatching, StartsOnlyFromHttpsOrLoopbackHttp)
{
    EXPECT_TRUE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("https://bank.example/authorize")));
    EXPECT_TRUE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("http://127.0.0.1:8080/authorize")));
    EXPECT_TRUE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("http://[::1]/authorize")));
    EXPECT_TRUE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("http://localhost/authorize")));
    EXPECT_FALSE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("http://bank.example/authorize")));
    EXPECT_FALSE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("file:///tmp/page.html")));
    EXPECT_FALSE(QBOAuthLoginWindow::isAllowedStartURL(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(QBOAuthLoginWindow::isAllowedStartURL(QUrl()));
}

TEST_F(LoginWindowTest, AServerRedirectToTheRedirectURLEndsTheFlowBeforeAnythingIsRequestedThere)
{
    // The redirect is a 302 from the server, so the window has to stop between that answer and the
    // request that would follow it.
    server.route("/start", [this](const auto&) {
        return Response::redirect(302, server.url("/callback?code=abc&state=s").toEncoded());
    });
    auto window = open("/start", server.url("/callback"));
    EXPECT_EQ(window->size(), QSize(600, 600));
    ASSERT_TRUE(waitUntil([&] { return !results.urls.isEmpty(); }));
    // Leaves time for a second call of the handler or a late request to the callback; without it
    // the two counts below could pass too early.
    spin(300);
    ASSERT_EQ(results.urls.size(), 1);
    ASSERT_TRUE(results.urls.first().has_value());
    EXPECT_EQ(*results.urls.first(), server.url("/callback?code=abc&state=s"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(server.requestCount("/callback"), 0);
    // The flow has already reported its URL, so closing the hidden window must not add an entry
    // for a cancelled login.
    window->close();
    EXPECT_EQ(results.urls.size(), 1);
}

TEST_F(LoginWindowTest, APageNavigationToACustomSchemeRedirectEndsTheFlow)
{
    // No server can answer this scheme. The window has to recognise the address from the
    // navigation itself, with "callback" as its host and "/done" as its path.
    server.route("/start", [](const auto&) { return html(navigateTo("zelvano-test://callback/done?code=xyz")); });
    auto window = open("/start", QUrl("zelvano-test://callback/done"));
    ASSERT_TRUE(waitUntil([&] { return !results.urls.isEmpty(); }));
    ASSERT_TRUE(results.urls.first().has_value());
    EXPECT_EQ(results.urls.first()->query(), "code=xyz");
}

TEST_F(LoginWindowTest, TheReloadURLRestartsTheStartRequestAndTheRedirectCheckWins)
{
    int starts = 0;
    // The counter rises before it is tested: requests 1 and 2 answer with a navigation to the
    // reload address, request 3 with a page that stays. Two restarts therefore give exactly three
    // starts.
    server.route("/start", [&](const auto&) {
        ++starts;
        return html(starts < 3 ? navigateTo("/reload?again=1") : QByteArray("<html>stay</html>"));
    });
    server.route("/reload", [](const auto&) { return html("<html>reload page</html>"); });
    auto window = open("/start", server.url("/callback"));
    // Set before the test waits, so it is in place when the first page navigates. The page adds
    // "?again=1", which the comparison ignores.
    window->setReloadURL(server.url("/reload"));
    ASSERT_TRUE(waitUntil([&] { return starts == 3; }));
    spin(300);
    // The reload address is a signal to start over and is not itself fetched, although a route
    // would answer it.
    EXPECT_EQ(server.requestCount("/reload"), 0);
    EXPECT_TRUE(results.urls.isEmpty());

    // A reload URL equal to the redirect URL never restarts.
    server.route("/start2", [this](const auto&) { return html(navigateTo(server.url("/callback?code=1").toString())); });
    // A list of its own, because the first window is still open and reports into the fixture's
    // list.
    Results second;
    QBOAuthLoginWindow both("Log in", server.url("/start2"), server.url("/callback"), second.handler());
    both.setReloadURL(server.url("/callback"));
    ASSERT_TRUE(waitUntil([&] { return !second.urls.isEmpty(); }));
    EXPECT_TRUE(second.urls.first().has_value());
    // One request shows that the redirect check came before the reload check; a restart would have
    // asked for the start page again.
    EXPECT_EQ(server.requestCount("/start2"), 1);
}

TEST_F(LoginWindowTest, ClosingFirstGivesTheHandlerNoURLOnce)
{
    server.route("/start", [](const auto&) { return html("<html>log in here</html>"); });
    auto window = open("/start", server.url("/callback"));
    // Waits until the start page has been asked for, so the close interrupts a flow that is really
    // under way.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/start") == 1; }));
    window->close();
    window->close();
    ASSERT_EQ(results.urls.size(), 1);
    EXPECT_FALSE(results.urls.first().has_value());
}

TEST_F(LoginWindowTest, AStartOutsideHttpsIsRefusedAndReportsNoURL)
{
    ZVTestHTTPServer plain(ZVTestHTTPServer::Security::Plain);
    QBOAuthLoginWindow window("Log in", QUrl("http://bank.example/authorize"), QUrl("http://bank.example/cb"),
                              results.handler());
    ASSERT_TRUE(waitUntil([&] { return !results.urls.isEmpty(); }));
    EXPECT_FALSE(results.urls.first().has_value());
    // The empty address shows that the refused start was not even handed to the web view.
    EXPECT_TRUE(window.webView()->url().isEmpty());
}

TEST_F(LoginWindowTest, APageWindowIsASecondWindowWhoseNavigationsDoNotEndTheFlow)
{
    server.route("/start", [](const auto&) {
        return html("<html><body><script>window.open('/popup');</script></body></html>");
    });
    // The popup goes to the very address that ends the main flow, which makes it the strictest
    // case for keeping the two windows apart.
    server.route("/popup", [this](const auto&) { return html(navigateTo(server.url("/callback?code=popup").toString())); });
    auto window = open("/start", server.url("/callback"));
    ASSERT_TRUE(waitUntil([&] { return window->openedWindows().size() == 1; }));
    QBOAuthLoginWindow* popup = window->openedWindows().first();
    EXPECT_EQ(popup->size(), QSize(600, 600));
    EXPECT_FALSE(popup->hasPendingCompletion());
    EXPECT_TRUE(popup->redirectURL().isEmpty());
    // In a popup the callback is really requested, unlike in the main window, where the count
    // stays at 0. A popup has no redirect URL to stop at and no handler to call.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/callback") == 1; }));
    spin(300);
    EXPECT_TRUE(results.urls.isEmpty());
    EXPECT_TRUE(window->hasPendingCompletion());
}

TEST_F(LoginWindowTest, TheUserAgentDefaultIsSentAndTheProfileIsItsOwn)
{
    // Must be set before the window opens, since the agent has to be in place for the first
    // request.
    QBUserDefaults::standardUserDefaults()->setObject("ZelvanoTests/1.0", "UserAgent");
    server.route("/start", [](const auto&) { return html("<html>x</html>"); });
    auto window = open("/start", server.url("/callback"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/start") == 1; }));
    // Cleared as soon as the request is in, so that later windows do not send the test's agent.
    QBUserDefaults::standardUserDefaults()->setObject(QVariant(), "UserAgent");
    EXPECT_EQ(server.requests().first().header("user-agent"), "ZelvanoTests/1.0");
    EXPECT_NE(window->webView()->page()->profile(), QWebEngineProfile::defaultProfile());
    EXPECT_TRUE(window->webView()->page()->profile()->isOffTheRecord());
}

namespace {

// Answers the next alert the page raises: checks it, then presses a button.
struct AlertAnswer {
    QString messageText;
    QString informativeText;
    // Keeps QSize's invalid default when the alert has no text field, as for confirm().
    QSize fieldSize;
    bool answered = false;
};

// Polls for the modal alert, since the panel holds up the page's script until it is answered; the
// timer goes on firing in the alert's own event loop. The answer is held by reference and must
// live until the alert has come. It serves one alert and then deletes its timer.
void answerNextAlert(AlertAnswer& answer, const QString& typed, bool pressOK)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &answer, typed, pressOK] {
        auto* alert = qobject_cast<QBAlert*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        // Stopped before the click, so a further tick cannot answer the same alert, or the next
        // one, a second time.
        timer->stop();
        answer.messageText = alert->messageText();
        answer.informativeText = alert->informativeText();
        if (auto* field = qobject_cast<QBTextField*>(alert->accessoryView())) {
            answer.fieldSize = field->size();
            field->setText(typed);
        }
        // Button 0 confirms and button 1 cancels. The texts are read above because the click may
        // close the alert.
        alert->buttons().at(pressOK ? 0 : 1)->click();
        answer.answered = true;
        timer->deleteLater();
    });
    timer->start();
}

} // namespace

TEST_F(LoginWindowTest, JavaScriptPanelsNameThePagesOriginAndAnswerThePage)
{
    server.route("/start", [](const auto&) {
        // The script halts at each panel, so confirm is answered before prompt appears. The title
        // then carries both results back to the test.
        return html("<html><body><script>"
                    "var yes = confirm('<b>Proceed?</b>');"
                    "var typed = prompt('Your name', 'default');"
                    "document.title = (yes ? 'yes' : 'no') + ':' + typed;"
                    "</script></body></html>");
    });
    AlertAnswer confirmAnswer;
    // Armed before the window opens, because the page raises its first panel while it loads.
    answerNextAlert(confirmAnswer, {}, true);
    auto window = open("/start", server.url("/callback"));
    ASSERT_TRUE(waitUntil([&] { return confirmAnswer.answered; }));
    EXPECT_EQ(confirmAnswer.messageText, "The page asks you to confirm:");
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(server.port());
    EXPECT_TRUE(confirmAnswer.informativeText.startsWith(origin)) << confirmAnswer.informativeText.toStdString();
    // The tags must arrive as plain characters: the page's text is shown, not rendered.
    EXPECT_TRUE(confirmAnswer.informativeText.endsWith("<b>Proceed?</b>"));

    AlertAnswer promptAnswer;
    answerNextAlert(promptAnswer, "Ada", true);
    ASSERT_TRUE(waitUntil([&] { return promptAnswer.answered; }));
    EXPECT_EQ(promptAnswer.messageText, "The page asks you to type:");
    EXPECT_EQ(promptAnswer.fieldSize, QSize(220, 22));
    EXPECT_TRUE(waitUntil([&] { return window->webView()->title() == "yes:Ada"; }));
}

TEST_F(LoginWindowTest, ConfirmIsFalseAndPromptNoneAfterCancel)
{
    server.route("/start", [](const auto&) {
        return html("<html><body><script>"
                    "var yes = confirm('Proceed?');"
                    "var typed = prompt('Your name', 'default');"
                    "document.title = (yes ? 'yes' : 'no') + ':' + typed;"
                    "</script></body></html>");
    });
    AlertAnswer first;
    answerNextAlert(first, {}, false);
    auto window = open("/start", server.url("/callback"));
    ASSERT_TRUE(waitUntil([&] { return first.answered; }));
    AlertAnswer second;
    // The typed text is passed on purpose: cancelling must discard it. prompt() then returns null,
    // which the script joins into the title as "no:null".
    answerNextAlert(second, "ignored", false);
    ASSERT_TRUE(waitUntil([&] { return second.answered; }));
    EXPECT_TRUE(waitUntil([&] { return window->webView()->title() == "no:null"; }));
}
