#pragma once

#include "platform/QBNotificationCenter.h"
#include "window/QBEditViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QBAttachedWindow;
class QBDocument;
class QBSecureTextField;
class QBTextField;
class QBURLConnection;
class QPushButton;
class ZVRequestIndicator;
class ZVUser;

// The account-service sheet: sign-up and log-in forms while the user has no account, the
// user's name and mail with the account's buttons once there is one. The face follows every
// save of the user. A running request shows its spinner in place of the button that started
// it and holds back sign-up, log-in and log-out until it ends.
class ZVUserController : public QBEditViewController {
    Q_OBJECT
public:
    inline static const QString FrameAutosaveName = QStringLiteral("User");

    // The signed-in service user (ZVLinxo2ImportDataProvider::serviceUser) unless one is given.
    explicit ZVUserController(ZVUser* user = nullptr, QObject* parent = nullptr);
    ~ZVUserController() override;

    // The sheet on a window of the document, queued among its activities; with a warning
    // text, the warning label shows it. Ends with its Close button or Escape.
    static QBAttachedWindow* showSheet(QBDocument* document, QWidget* window, const QString& warning = {},
                                       ZVUser* user = nullptr);

    ZVUser* user() const { return user_; }
    QBTextField* warningLabel() const { return warningLabel_; }
    QBTextField* signupMailField() const { return signupMailField_; }
    QBSecureTextField* signupPasswordField() const { return signupPasswordField_; }
    QBTextField* signupFirstNameField() const { return signupFirstNameField_; }
    QBTextField* signupLastNameField() const { return signupLastNameField_; }
    QPushButton* signupButton() const { return signupButton_; }
    QWidget* separator() const { return separator_; }
    QBTextField* loginMailField() const { return loginMailField_; }
    QBSecureTextField* loginPasswordField() const { return loginPasswordField_; }
    QPushButton* loginButton() const { return loginButton_; }
    QPushButton* forgotPasswordButton() const { return forgotPasswordButton_; }
    QBTextField* nameLabel() const { return nameLabel_; }
    QBTextField* mailLabel() const { return mailLabel_; }
    QPushButton* sendValidationMailButton() const { return sendValidationMailButton_; }
    QPushButton* logoutButton() const { return logoutButton_; }
    QPushButton* deleteAccountButton() const { return deleteAccountButton_; }
    // Sign-up mail, password, first and last name, log-in mail and password.
    QList<QWidget*> widgets() const;

    QBURLConnection* connection() const { return connection_.get(); }
    void setConnection(QBURLConnection* connection);
    void updateUI();
    // The sheet keeps the sizes it was laid out with.
    void userInterfaceSizeDidChange() override {}

    void signup();
    void login();
    void logout();
    void deleteAccount();
    void sendValidationMail();
    void forgotPassword();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    using ConnectionBlock = std::function<void(QBURLConnection* connection)>;
    ConnectionBlock connectionBlockFor(QPushButton* button);
    void endEditing();
    void cancelConnection();
    void restoreButtons();
    bool refusesWithoutService();
    void clearCredentials(bool names);
    void showError(const QString& error);
    void showMessage(const QString& title, const QString& message);
    void setFieldsEmpty();

    ZVUser* user_;
    QBNotificationToken userToken_;
    std::shared_ptr<QBURLConnection> connection_;
    QPointer<ZVRequestIndicator> indicator_;

    QBTextField* warningLabel_ = nullptr;
    QBTextField* signupMailField_ = nullptr;
    QBSecureTextField* signupPasswordField_ = nullptr;
    QBTextField* signupFirstNameField_ = nullptr;
    QBTextField* signupLastNameField_ = nullptr;
    QPushButton* signupButton_ = nullptr;
    QWidget* separator_ = nullptr;
    QBTextField* loginMailField_ = nullptr;
    QBSecureTextField* loginPasswordField_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    QPushButton* forgotPasswordButton_ = nullptr;
    QBTextField* nameLabel_ = nullptr;
    QBTextField* mailLabel_ = nullptr;
    QPushButton* sendValidationMailButton_ = nullptr;
    QPushButton* logoutButton_ = nullptr;
    QPushButton* deleteAccountButton_ = nullptr;
};
