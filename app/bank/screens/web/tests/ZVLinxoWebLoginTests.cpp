#include "../../../tests/ZVAggregationTestSupport.h"

#include "bank/screens/web/ZVLinxoWebLoginWindowFactory.h"
#include "controls/web/QBOAuthLoginWindow.h"
#include "ZVTestHTTPServer.h"

namespace {

using Request = ZVTestHTTPServer::Request;
using Response = ZVTestHTTPServer::Response;

// The direct provider signs in through the program's own log-in windows, in front of a
// "signin" page of a local https server that sends the browser on to the redirect URI.
class ZVLinxoWebLoginTest : public ZVAggregationTest {
protected:
    void SetUp() override
    {
        ZVAggregationTest::SetUp();
        defaults->setObject(web.url(QStringLiteral("/auth/")).toString(), ZVLinxoImportDataProvider::AuthorizationURLDefaultsKey);
        defaults->setObject(redirect().toString(), ZVLinxoImportDataProvider::RedirectURIDefaultsKey);
        web.route("/auth/token", [this](const Request& request) {
            tokenForm = ZVScriptedHTTPServer::decodedForm(request.body);
            return Response::text(200, R"({"access_token":"web-token","token_type":"Bearer","expires_in":3600,"refresh_token":"web-refresh"})",
                                  "application/json");
        });
        ZVLinxoLoginWindowFactory::setShared(&factory);
        provider = makeProvider<ZVLinxoImportDataProvider>();
        provider->setMail(QStringLiteral("eve@example.com"));
    }
    QUrl redirect() const { return web.url(QStringLiteral("/linxo-callback")); }
    std::optional<QString> runLogin(int milliseconds = 30000)
    {
        std::optional<QString> result;
        provider->login([&](const QString& error) { result = error; });
        ZVWaitFor([&] { return result.has_value(); }, milliseconds);
        return result;
    }
    QString formValue(const QString& name) const
    {
        for (const auto& [field, value] : tokenForm)
            if (field == name)
                return value;
        return {};
    }

    ZVTestHTTPServer web;
    ZVLinxoWebLoginWindowFactory factory;
    ZVScriptedHTTPServer::Fields tokenForm;
    ZVLinxoImportDataProvider* provider = nullptr;
};

TEST_F(ZVLinxoWebLoginTest, TheSignInPageRedirectingToTheRedirectURIGivesTheTokens)
{
    web.route("/auth/signin", [this](const Request& request) {
        QUrl back = redirect();
        back.setQuery(QStringLiteral("code=web-code&state=") + QUrlQuery(request.url()).queryItemValue(QStringLiteral("state")));
        return Response::redirect(302, back.toEncoded());
    });
    const std::optional<QString> error = runLogin();
    ASSERT_TRUE(error.has_value()) << "no answer";
    EXPECT_TRUE(error->isNull()) << error->toStdString();
    EXPECT_EQ(provider->accessToken(), QStringLiteral("web-token"));
    EXPECT_EQ(provider->refreshToken(), QStringLiteral("web-refresh"));
    EXPECT_EQ(formValue(QStringLiteral("code")), QStringLiteral("web-code"));
    EXPECT_FALSE(formValue(QStringLiteral("code_verifier")).isEmpty());
    EXPECT_EQ(web.requestCount("/linxo-callback"), 0) << "the window stops at the redirect";
    ASSERT_TRUE(factory.window());
    EXPECT_FALSE(factory.window()->isVisible());
}

TEST_F(ZVLinxoWebLoginTest, ClosingTheWindowOrARedirectWithAnotherStateFails)
{
    const struct {
        const char* name;
        bool forgesState;
    } cases[] = {{"closed by the user", false}, {"another state", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool forges = c.forgesState;
        web.route("/auth/signin", [this, forges](const Request&) {
            if (!forges)
                return Response::text(200, "<html>log in here</html>", "text/html");
            QUrl back = redirect();
            back.setQuery(QStringLiteral("code=web-code&state=forged"));
            return Response::redirect(302, back.toEncoded());
        });
        const qsizetype before = web.requestCount("/auth/signin");
        std::optional<QString> result;
        provider->login([&](const QString& error) { result = error; });
        if (!forges) {
            ASSERT_TRUE(ZVWaitFor([&] { return web.requestCount("/auth/signin") > before; }, 30000));
            ASSERT_TRUE(factory.window());
            factory.window()->close();
        }
        ASSERT_TRUE(ZVWaitFor([&] { return result.has_value(); }, 30000));
        EXPECT_EQ(*result, text("ConnectionFailed"));
        EXPECT_TRUE(tokenForm.isEmpty()) << "no token request";
        EXPECT_TRUE(provider->accessToken().isEmpty());
    }
}

TEST_F(ZVLinxoWebLoginTest, AWidgetWindowKeepsItsReloadAddressAndAnswersWhenClosedByHand)
{
    web.route("/widget", [](const Request&) { return Response::text(200, "<html><body>widget</body></html>", "text/html"); });
    int answers = 0;
    factory.openWindow(QStringLiteral("Add"), web.url(QStringLiteral("/widget")), web.url(QStringLiteral("/close")),
                       web.url(QStringLiteral("/bank-return")), [&answers](const std::optional<QUrl>& url) {
                           EXPECT_FALSE(url.has_value());
                           ++answers;
                       });
    ASSERT_TRUE(factory.window());
    EXPECT_EQ(factory.window()->reloadURL(), web.url(QStringLiteral("/bank-return")));
    factory.window()->close();
    ASSERT_TRUE(ZVWaitFor([&] { return answers == 1; }));
}

} // namespace
