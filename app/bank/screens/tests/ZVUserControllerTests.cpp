#include "bank/screens/ZVUserController.h"
#include "bank/screens/ZVUserControllerAdditions.h"
#include "bank/tests/ZVBankTestSupport.h"

#include "bank/screens/ZVRequestIndicator.h"
#include "controls/QBAlert.h"
#include "controls/QBSecureTextField.h"
#include "controls/QBTextField.h"
#include "window/QBAttachedWindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPropertyAnimation>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Fields = ZVScriptedHTTPServer::Fields;

const QByteArray NewUserReply = R"({"id":7,"mail":"ada@example.com","firstName":"Ada","lastName":"Lovelace","isVerified":false})";
const QByteArray VerifiedUserReply = R"({"id":7,"mail":"ada@example.com","firstName":"Ada","lastName":"Lovelace","isVerified":true})";

bool isShaking(QWidget* view) { return view->findChild<QPropertyAnimation*>() != nullptr; }

class ZVUserControllerTest : public ZVBankTest {
protected:
    void SetUp() override
    {
        ZVBankTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        window->show();
    }
    void TearDown() override
    {
        for (QBAlert* alert : window->findChildren<QBAlert*>())
            alert->dismiss();
        screen.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZVBankTest::TearDown();
    }
    ZVUserController* open()
    {
        screen = std::make_unique<ZVUserController>(user.get());
        screen->view()->setParent(window.get());
        screen->view()->show();
        return screen.get();
    }
    QList<QBAlert*> alerts() const
    {
        QList<QBAlert*> shown;
        for (QBAlert* alert : window->findChildren<QBAlert*>())
            if (alert->isVisible())
                shown << alert;
        return shown;
    }
    QBAlert* waitForAlert()
    {
        ZVWaitFor([this] { return !alerts().isEmpty(); });
        return alerts().isEmpty() ? nullptr : alerts().last();
    }
    void fillSignup(const QString& mail, const QString& password, const QString& first, const QString& last)
    {
        screen->signupMailField()->setStringValue(mail);
        screen->signupPasswordField()->setStringValue(password);
        screen->signupFirstNameField()->setStringValue(first);
        screen->signupLastNameField()->setStringValue(last);
    }
    Fields passwordFields(const QString& mail, const QString& password) const
    {
        return {{"grant_type", "password"}, {"username", mail}, {"password", password}, {"client_id", "Zelvano6"},
                {"client_secret", defaults->stringForKey(ZVUser::ClientSecretDefaultsKey)}};
    }
    static bool groupVisible(QPushButton* button) { return button->parentWidget()->parentWidget()->isVisibleTo(button->window()); }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<ZVUserController> screen;
};

TEST_F(ZVUserControllerTest, FacesFollowTheAccountAndItsVerification)
{
    struct Case {
        qint64 ID;
        bool verified;
    };
    for (const Case& c : {Case{0, false}, Case{7, false}, Case{7, true}}) {
        SCOPED_TRACE(c.ID * 10 + c.verified);
        user->setID(c.ID);
        user->setVerified(c.verified);
        user->setMail(QStringLiteral("ada@example.com"));
        user->setFirstName(QStringLiteral("Ada"));
        user->setLastName(QStringLiteral("Lovelace"));
        user->save();
        ZVUserController* sheet = open();
        const bool account = c.ID != 0;
        EXPECT_EQ(groupVisible(sheet->signupButton()), !account);
        EXPECT_EQ(groupVisible(sheet->loginButton()), !account);
        EXPECT_EQ(sheet->separator()->isVisibleTo(window.get()), !account);
        EXPECT_EQ(groupVisible(sheet->logoutButton()), account);
        EXPECT_EQ(sheet->loginMailField()->stringValue(), "ada@example.com");
        EXPECT_TRUE(sheet->nameLabel()->stringValue().contains("Ada Lovelace"));
        EXPECT_EQ(sheet->mailLabel()->textColor() == QColor(Qt::red), !c.verified);
        EXPECT_EQ(sheet->sendValidationMailButton()->isVisibleTo(window.get()), account && !c.verified);
        EXPECT_EQ(sheet->widgets().size(), 6);
    }
}

TEST_F(ZVUserControllerTest, AMissingFieldShakesItsButtonAndSendsNothing)
{
    ZVUserController* sheet = open();
    struct Case {
        const char* mail;
        const char* password;
        const char* first;
        const char* last;
    };
    for (const Case& c : {Case{"ada@example.com", "secret", "Ada", ""}, Case{"  ", "secret", "Ada", "Lovelace"},
                          Case{"ada@example.com", "", "Ada", "Lovelace"}}) {
        SCOPED_TRACE(c.mail);
        fillSignup(c.mail, c.password, c.first, c.last);
        sheet->signup();
        EXPECT_TRUE(isShaking(sheet->signupButton()));
        for (QPropertyAnimation* animation : sheet->signupButton()->findChildren<QPropertyAnimation*>())
            animation->stop();
    }
    sheet->loginMailField()->setStringValue(QStringLiteral("ada@example.com"));
    sheet->login();
    EXPECT_TRUE(isShaking(sheet->loginButton())) << "no password";
    EXPECT_TRUE(user->mail().isEmpty());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(ZVUserControllerTest, SignUpShowsTheAccountThenLogsInWithTheNewPassword)
{
    // Tokens left from an earlier account of the same mail must not stand in for the password.
    user->setMail(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(user->setRefreshToken(QStringLiteral("left-over")));
    user->setMail(QString());
    auto& signupRequest = service.expect("POST", "user", ZVScriptedHTTPServer::json(200, NewUserReply));
    signupRequest.json = QJsonValue(QJsonDocument::fromJson(
        R"({"mail":"ada@example.com","password":"secret","firstName":"Ada","lastName":"Lovelace"})").object());
    service.expect("POST", "oauth/token", grant("access-1")).form = passwordFields("ada@example.com", "secret");
    ZVUserController* sheet = open();
    fillSignup(QStringLiteral(" ada@example.com "), QStringLiteral("secret"), QStringLiteral("Ada"), QStringLiteral("Lovelace"));

    sheet->signup();
    EXPECT_FALSE(sheet->signupButton()->isVisibleTo(window.get())) << "the spinner stands in its place";
    EXPECT_NE(sheet->signupButton()->parentWidget()->findChild<ZVRequestIndicator*>(), nullptr);
    for (QPushButton* held : {sheet->signupButton(), sheet->loginButton(), sheet->logoutButton()})
        EXPECT_FALSE(held->isEnabled());

    ASSERT_TRUE(ZVWaitFor([&] { return user->ID() == 7; }));
    EXPECT_TRUE(groupVisible(sheet->logoutButton())) << "the saved record switches the face";
    EXPECT_EQ(sheet->mailLabel()->textColor(), QColor(Qt::red));
    ASSERT_TRUE(finishScript());
    ASSERT_TRUE(ZVWaitFor([&] { return sheet->connection() == nullptr; }));
    EXPECT_EQ(user->accessToken(), "access-1");
    EXPECT_EQ(user->refreshToken(), "refresh-2");
    EXPECT_TRUE(sheet->logoutButton()->isEnabled());
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(ZVUserControllerTest, AFailedSignUpOrLogInForgetsWhatWasTyped)
{
    service.expect("POST", "user", ZVScriptedHTTPServer::json(409, R"({"error":"This mail has an account."})"));
    ZVUserController* sheet = open();
    fillSignup(QStringLiteral("ada@example.com"), QStringLiteral("secret"), QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    sheet->signup();
    QBAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QBFrameworkLocalizedString(QStringLiteral("Error")));
    EXPECT_EQ(alert->informativeText(), "This mail has an account.");
    EXPECT_TRUE(user->mail().isEmpty());
    EXPECT_TRUE(user->firstName().isEmpty());
    EXPECT_TRUE(user->lastName().isEmpty());
    EXPECT_TRUE(secrets.items.isEmpty()) << "the password went with the mail";
    EXPECT_EQ(user->ID(), 0);
    alert->buttons().first()->click();

    // A refresh token left under the mail is dropped: the wrong password is refused.
    user->setMail(QStringLiteral("ada@example.com"));
    ASSERT_TRUE(user->setRefreshToken(QStringLiteral("left-over")));
    ASSERT_TRUE(user->setAccessToken(QStringLiteral("left-over-access")));
    user->setMail(QString());
    service.expect("POST", "oauth/token", ZVScriptedHTTPServer::json(400, R"({"error_description":"Wrong password."})"))
        .form = passwordFields("ada@example.com", "wrong");
    sheet->loginMailField()->setStringValue(QStringLiteral("ada@example.com"));
    sheet->loginPasswordField()->setStringValue(QStringLiteral("wrong"));
    sheet->login();
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), "Wrong password.");
    EXPECT_TRUE(user->mail().isEmpty());
    user->setMail(QStringLiteral("ada@example.com"));
    EXPECT_TRUE(user->refreshToken().isEmpty());
    EXPECT_TRUE(user->accessToken().isEmpty());
    EXPECT_TRUE(user->password().isEmpty());
    EXPECT_EQ(user->ID(), 0);
}

TEST_F(ZVUserControllerTest, LogInRefreshesTheRecordAndLogOutEmptiesTheFields)
{
    service.expect("POST", "oauth/token", grant("access-1")).form = passwordFields("ada@example.com", "secret");
    service.expect("GET", "user", ZVScriptedHTTPServer::json(200, VerifiedUserReply));
    ZVUserController* sheet = open();
    sheet->loginMailField()->setStringValue(QStringLiteral("ada@example.com"));
    sheet->loginPasswordField()->setStringValue(QStringLiteral("secret"));
    sheet->login();
    ASSERT_TRUE(ZVWaitFor([&] { return user->ID() == 7; }));
    EXPECT_TRUE(user->isVerified());
    EXPECT_FALSE(sheet->sendValidationMailButton()->isVisibleTo(window.get()));
    EXPECT_EQ(sheet->mailLabel()->textColor(), sheet->nameLabel()->textColor());

    sheet->signupMailField()->setStringValue(QStringLiteral("typed"));
    sheet->logout();
    EXPECT_EQ(user->ID(), 0);
    for (QWidget* field : sheet->widgets())
        EXPECT_TRUE(field->property("stringValue").toString().isEmpty()) << field->objectName().toStdString();
    EXPECT_TRUE(groupVisible(sheet->signupButton()));
}

TEST_F(ZVUserControllerTest, DeletionAsksFirstAndCancelSendsNothing)
{
    signIn();
    giveToken();
    user->setID(7);
    user->save();
    ZVUserController* sheet = open();
    sheet->deleteAccount();
    QBAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons().last()->text(), QBFrameworkLocalizedString(QStringLiteral("Cancel"))) << "cancel last";
    alert->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(user->ID(), 7);

    service.expect("DELETE", "user", ZVScriptedHTTPServer::json(200, "{}"));
    sheet->deleteAccount();
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    alert->buttons().first()->click();
    ASSERT_TRUE(ZVWaitFor([&] { return user->ID() == 0; }));
    EXPECT_TRUE(groupVisible(sheet->signupButton()));
}

TEST_F(ZVUserControllerTest, VerificationMailShowsTheServiceMessageOrItsError)
{
    signIn();
    giveToken();
    user->setID(7);
    user->save();
    service.expect("POST", "user/sendVerificationMail", ZVScriptedHTTPServer::json(200, R"({"message":"Mail sent."})"));
    service.expect("POST", "user/sendVerificationMail", ZVScriptedHTTPServer::json(500, R"({"error":"Mail is down."})"));
    ZVUserController* sheet = open();
    for (const char* expected : {"Mail sent.", "Mail is down."}) {
        sheet->sendValidationMail();
        EXPECT_FALSE(sheet->sendValidationMailButton()->isVisibleTo(window.get()));
        QBAlert* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->informativeText(), expected);
        EXPECT_TRUE(sheet->sendValidationMailButton()->isVisibleTo(window.get()));
        alert->buttons().first()->click();
    }
}

TEST_F(ZVUserControllerTest, WithoutTheServiceAddressTheSheetSaysSoAndSendsNothing)
{
    defaults->setObject(QString(), ZVUser::ServiceURLDefaultsKey);
    ZVUserController* sheet = open();
    EXPECT_TRUE(sheet->warningLabel()->isVisibleTo(window.get()));
    EXPECT_EQ(sheet->warningLabel()->stringValue(), text("AccountServiceNotSetUp"));
    fillSignup(QStringLiteral("ada@example.com"), QStringLiteral("secret"), QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    sheet->signup();
    EXPECT_TRUE(user->mail().isEmpty());
    EXPECT_TRUE(secrets.items.isEmpty());
    EXPECT_EQ(sheet->connection(), nullptr);
}

// The gate.

TEST_F(ZVUserControllerTest, TheGateRunsTheActionOnlyForAVerifiedUser)
{
    int runs = 0;
    const auto action = [&runs] { ++runs; };
    user->setID(7);
    user->setVerified(true);
    ZVUserControllerAdditions::checkUserIsVerifiedInWindow(nullptr, window.get(), action, user.get());
    EXPECT_EQ(runs, 1) << "at once, before returning";
    EXPECT_TRUE(alerts().isEmpty());

    // Unverified: "OK" sends nothing; the second button asks for the mail again.
    signIn();
    giveToken();
    user->setVerified(false);
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        if (button == 1)
            service.expect("POST", "user/sendVerificationMail", ZVScriptedHTTPServer::json(200, R"({"message":"Sent."})"));
        ZVUserControllerAdditions::checkUserIsVerifiedInWindow(nullptr, window.get(), action, user.get());
        QBAlert* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->messageText(), text("Warning"));
        EXPECT_EQ(alert->informativeText(), text("UserAccountNotVerified"));
        ASSERT_EQ(alert->buttons().size(), 2);
        EXPECT_EQ(alert->buttons().at(1)->text(), text("ResendValidationMail"));
        alert->buttons().at(button)->click();
        QCoreApplication::processEvents();
    }
    QBAlert* answer = waitForAlert();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->informativeText(), "Sent.");
    EXPECT_EQ(service.requests().size(), 1);

    // No account: the account sheet with its warning.
    user->logout();
    ZVUserControllerAdditions::checkUserIsVerifiedInWindow(nullptr, window.get(), action, user.get());
    auto* sheet = window->findChild<QBAttachedWindow*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frameAutosaveName(), "User");
    auto* shown = dynamic_cast<ZVUserController*>(sheet->rootViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->warningLabel()->isVisibleTo(sheet));
    EXPECT_EQ(shown->warningLabel()->stringValue(), text("NoUserAccount"));
    sheet->cancelSheet();
    EXPECT_EQ(runs, 1);
}

} // namespace
