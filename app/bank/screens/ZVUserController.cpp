/*
 * Signs a user up, in or out of the account service, and shows either the sign-up and sign-in
 * groups or the account group, depending on whether the user's ID is zero. Sign-up and sign-in
 * write the typed values into the user object before they start its request, and clear the
 * credentials again on failure. A request gets a connection block that puts a spinner in place of
 * the pressed button; when the connection ends, the buttons come back and the screen reads the
 * user again. Callbacks check a QPointer, as they may run after the screen has gone.
 */
#include "bank/screens/ZVUserController.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVUser.h"
#include "bank/screens/ZVRequestIndicator.h"
#include "controls/QBAlert.h"
#include "controls/QBSecureTextField.h"
#include "controls/QBTextField.h"
#include "controls/QBViewExtensions.h"
#include "document/QBDocument.h"
#include "platform/QBLocalizedString.h"
#include "sync/http/QBURLConnection.h"
#include "window/QBAttachedWindow.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QPushButton>
#include <QUrl>

namespace {

QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }
QString frameworkText(const char* key) { return QBFrameworkLocalizedString(QString::fromLatin1(key)); }

QBTextField* inputField(const QString& name)
{
    auto* field = new QBTextField;
    field->setObjectName(name);
    return field;
}

QBTextField* label(const QString& name)
{
    auto* field = new QBTextField;
    field->setObjectName(name);
    field->setEditable(false);
    field->setBezeled(false);
    // Read-only lines: the keyboard goes to the first input field.
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

QPushButton* button(const QString& title, const QString& action)
{
    auto* made = new QPushButton(title);
    made->setObjectName(action);
    // In a Qt dialog an auto-default button can answer the Enter key typed in a field; switched
    // off, Enter does not start a request by accident.
    made->setAutoDefault(false);
    return made;
}

// A vertical group whose last row holds the button, so its spinner can take the button's place.
QWidget* group(const QString& name, QFormLayout* form, QWidget* buttonRow)
{
    auto* made = new QWidget;
    made->setObjectName(name);
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(0, 0, 0, 0);
    if (form)
        column->addLayout(form);
    column->addWidget(buttonRow);
    return made;
}

// The layout makes the row the parent of its buttons, and group makes its widget the parent of the
// row. updateUI climbs this nesting from a button to its group, and connectionBlockFor finds the
// row's layout through it, so another level in between would break both.
QWidget* buttonRow(const QList<QPushButton*>& buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    for (QPushButton* item : buttons)
        layout->addWidget(item);
    return row;
}

// Used for mails and names. Passwords are tested with isEmpty instead, so one made of spaces
// counts as filled in.
bool isBlank(const QString& value) { return value.trimmed().isEmpty(); }

} // namespace

// The user is held as a raw pointer and not owned, so it must outlive the screen.
ZVUserController::ZVUserController(ZVUser* user, QObject* parent)
    : QBEditViewController(parent), user_(user ? user : ZVLinxo2ImportDataProvider::serviceUser())
{
}

ZVUserController::~ZVUserController()
{
    // The screen goes: its request must not report to it.
    if (connection_)
        connection_->cancel();
}

QBAttachedWindow* ZVUserController::showSheet(QBDocument* document, QWidget* window, const QString& warning, ZVUser* user)
{
    auto controller = std::make_unique<ZVUserController>(user);
    ZVUserController* screen = controller.get();
    // Loads the view before the warning is set: the label does not exist until loadView has run,
    // and viewDidLoad hides it. A warning from the caller thereby also replaces a text that
    // viewDidLoad has put there.
    screen->view();
    if (!warning.isEmpty()) {
        screen->warningLabel()->setStringValue(warning);
        screen->warningLabel()->show();
    }
    if (document)
        screen->setDatabaseManager(document->databaseManager());
    QBAttachedWindow* sheet = QBAttachedWindow::attachedWindowWithRootViewController(std::move(controller), FrameAutosaveName, window);
    auto* close = button(text("Close"), QStringLiteral("cancelSheet:"));
    // The sheet deletes itself when it ends, so the close button reaches it through a guarded
    // pointer.
    QPointer<QBAttachedWindow> guarded(sheet);
    QObject::connect(close, &QPushButton::clicked, sheet, [guarded] {
        if (guarded)
            guarded->cancelSheet();
    });
    // loadView gives the root a vertical layout, so the close button ends up below the groups. It
    // belongs to the sheet alone; the screen without a sheet has none.
    if (auto* column = qobject_cast<QVBoxLayout*>(screen->view()->layout()))
        column->addWidget(buttonRow({close}));
    auto ended = [](QBAttachedWindow* ending) { ending->deleteLater(); };
    // With a document the sheet also gets the document's activities; in both cases the end
    // callback deletes it.
    if (document)
        sheet->beginSheetInWindow(window, document->activities(), ended);
    else
        sheet->beginSheetInWindow(window, ended);
    return sheet;
}

// Builds the sign-up, sign-in and account groups in one column. All of them exist from the start,
// and updateUI decides which ones show, so the handlers can use any control once the view is
// loaded.
void ZVUserController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVUserController"));
    auto* column = new QVBoxLayout(root);

    warningLabel_ = label(QStringLiteral("warningLabel"));
    warningLabel_->setWraps(true);
    warningLabel_->setTextColor(Qt::red);
    column->addWidget(warningLabel_);

    signupMailField_ = inputField(QStringLiteral("signupMailField"));
    signupPasswordField_ = new QBSecureTextField;
    signupPasswordField_->setObjectName(QStringLiteral("signupPasswordField"));
    signupFirstNameField_ = inputField(QStringLiteral("signupFirstNameField"));
    signupLastNameField_ = inputField(QStringLiteral("signupLastNameField"));
    signupButton_ = button(text("SignUp"), QStringLiteral("signup:"));
    auto* signupForm = new QFormLayout;
    signupForm->addRow(text("Mail"), signupMailField_);
    signupForm->addRow(text("Password"), signupPasswordField_);
    signupForm->addRow(text("FirstName"), signupFirstNameField_);
    signupForm->addRow(text("LastName"), signupLastNameField_);
    column->addWidget(group(QStringLiteral("signupGroup"), signupForm, buttonRow({signupButton_})));

    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("separator"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    separator_ = line;
    column->addWidget(separator_);

    loginMailField_ = inputField(QStringLiteral("loginMailField"));
    loginPasswordField_ = new QBSecureTextField;
    loginPasswordField_->setObjectName(QStringLiteral("loginPasswordField"));
    loginButton_ = button(text("LogIn"), QStringLiteral("login:"));
    forgotPasswordButton_ = button(text("ForgotPassword"), QStringLiteral("forgotPassword:"));
    forgotPasswordButton_->setFlat(true);
    auto* loginForm = new QFormLayout;
    loginForm->addRow(text("Mail"), loginMailField_);
    loginForm->addRow(text("Password"), loginPasswordField_);
    column->addWidget(group(QStringLiteral("loginGroup"), loginForm, buttonRow({forgotPasswordButton_, loginButton_})));

    nameLabel_ = label(QStringLiteral("nameLabel"));
    mailLabel_ = label(QStringLiteral("mailLabel"));
    sendValidationMailButton_ = button(text("ResendValidationMail"), QStringLiteral("sendValidationMail:"));
    logoutButton_ = button(text("LogOut"), QStringLiteral("logout:"));
    deleteAccountButton_ = button(text("DeleteAccount"), QStringLiteral("deleteAccount:"));
    auto* accountForm = new QFormLayout;
    accountForm->addRow(nameLabel_);
    accountForm->addRow(mailLabel_);
    QWidget* account = group(QStringLiteral("accountGroup"), accountForm,
                             buttonRow({deleteAccountButton_, sendValidationMailButton_, logoutButton_}));
    column->addWidget(account);

    connect(signupButton_, &QPushButton::clicked, this, &ZVUserController::signup);
    connect(loginButton_, &QPushButton::clicked, this, &ZVUserController::login);
    connect(logoutButton_, &QPushButton::clicked, this, &ZVUserController::logout);
    connect(deleteAccountButton_, &QPushButton::clicked, this, &ZVUserController::deleteAccount);
    connect(sendValidationMailButton_, &QPushButton::clicked, this, &ZVUserController::sendValidationMail);
    connect(forgotPasswordButton_, &QPushButton::clicked, this, &ZVUserController::forgotPassword);
    setView(root);
}

void ZVUserController::viewDidLoad()
{
    QBEditViewController::viewDidLoad();
    warningLabel_->hide();
    updateUI();
    if (!user_->hasServiceURL()) {
        // Nothing can reach the service: say so once, and send nothing.
        warningLabel_->setStringValue(text("AccountServiceNotSetUp"));
        warningLabel_->show();
    }
    QPointer<ZVUserController> self(this);
    // Lets the screen follow changes of the user that its own callbacks do not report.
    userToken_ = QBNotificationCenter::defaultCenter().addObserver(ZVUser::DidUpdateNotification, user_,
                                                                    [self](const QBNotification&) {
                                                                        if (self)
                                                                            self->updateUI();
                                                                    });
}

QList<QWidget*> ZVUserController::widgets() const
{
    return {signupMailField_, signupPasswordField_, signupFirstNameField_, signupLastNameField_,
            loginMailField_,  loginPasswordField_};
}

void ZVUserController::updateUI()
{
    // The controls are null until loadView has run.
    if (!isViewLoaded())
        return;
    // An ID of 0 means that nobody is signed in.
    const bool hasAccount = user_->ID() != 0;
    if (hasAccount)
        warningLabel_->hide();
    // Two parents up from a button is its group: the first is the button row, the second the
    // group's widget.
    signupButton_->parentWidget()->parentWidget()->setVisible(!hasAccount);
    separator_->setVisible(!hasAccount);
    loginButton_->parentWidget()->parentWidget()->setVisible(!hasAccount);
    logoutButton_->parentWidget()->parentWidget()->setVisible(hasAccount);
    loginMailField_->setStringValue(user_->mail());
    // Both names go into one arg call, which fills the places in a single pass. With two chained
    // calls, a first name containing "%2" would be taken as the place of the last name.
    nameLabel_->setStringValue(text("LoggedIn").arg(user_->firstName(), user_->lastName()));
    mailLabel_->setStringValue(user_->mail());
    // An unconfirmed mail shows in red, together with the button that sends the validation mail
    // again.
    mailLabel_->setTextColor(user_->isVerified() ? nameLabel_->textColor() : QColor(Qt::red));
    sendValidationMailButton_->setHidden(user_->isVerified());
}

void ZVUserController::setConnection(QBURLConnection* connection)
{
    // The same connection reported twice must not remove its spinner.
    if (connection == connection_.get())
        return;
    if (indicator_)
        indicator_->deleteLater();
    indicator_.clear();
    // Sharing ownership keeps the pointer valid for a later cancel, even if the user object lets
    // go of the connection first.
    connection_ = connection ? connection->weak_from_this().lock() : nullptr;
    const bool idle = connection_ == nullptr;
    // While a connection is held these buttons are disabled, so a click cannot start a second
    // sign-in over a running one.
    for (QPushButton* action : {signupButton_, loginButton_, logoutButton_})
        action->setEnabled(idle);
}

// Makes the callback for a request's connection: a connection means that the request runs, null
// that it has ended. The source is the button that started it and gives up its place to the
// spinner.
ZVUserController::ConnectionBlock ZVUserController::connectionBlockFor(QPushButton* source)
{
    QPointer<ZVUserController> self(this);
    QPointer<QPushButton> guarded(source);
    return [self, guarded](QBURLConnection* connection) {
        if (!self)
            return;
        // Comes before the test of the button, so the held connection stays right even if the
        // button has gone.
        self->setConnection(connection);
        if (!guarded)
            return;
        if (!connection) {
            self->restoreButtons();
            return;
        }
        // The spinner is inserted at the hidden button's index, so it stands in the same spot of
        // the row. When sign-up goes on to login with the same block, setConnection has already
        // removed the first spinner and the second one takes its place.
        guarded->setVisible(false);
        auto* row = qobject_cast<QBoxLayout*>(guarded->parentWidget()->layout());
        auto* indicator = new ZVRequestIndicator;
        if (row)
            row->insertWidget(row->indexOf(guarded), indicator);
        self->indicator_ = indicator;
    };
}

// Run before the handlers read the fields, so that a field still being edited loses the focus
// first.
void ZVUserController::endEditing()
{
    if (!isViewLoaded())
        return;
    if (QWidget* focus = view()->window()->focusWidget())
        focus->clearFocus();
}

void ZVUserController::cancelConnection()
{
    if (!connection_)
        return;
    // A cancelled request reports nothing: its button comes back here.
    connection_->cancel();
    // The connection is dropped before the buttons return, so they come back enabled and without a
    // spinner beside them.
    setConnection(nullptr);
    restoreButtons();
}

// The validation mail button is missing from the list because updateUI decides whether it shows:
// after a request it returns only for a user whose mail is still unconfirmed.
void ZVUserController::restoreButtons()
{
    for (QPushButton* action : {signupButton_, loginButton_, logoutButton_, deleteAccountButton_})
        action->setVisible(true);
    updateUI();
}

// Returns true when the caller must stop. The handlers ask this before they write to the user
// object, so without a service address the stored credentials stay as they were.
bool ZVUserController::refusesWithoutService()
{
    if (user_->hasServiceURL())
        return false;
    warningLabel_->setStringValue(text("AccountServiceNotSetUp"));
    warningLabel_->show();
    return true;
}

// Takes back what a failed attempt wrote. Names is true only once sign-up has written the names
// too; login does not touch them and passes false.
void ZVUserController::clearCredentials(bool names)
{
    // The password first: its secret item is keyed by the mail.
    user_->setPassword(QString());
    user_->setMail(QString());
    if (names) {
        user_->setFirstName(QString());
        user_->setLastName(QString());
    }
}

// Runs two requests in a row: the first creates the account, the second signs in with the same
// mail and password. A failure of either clears the credentials and the names.
void ZVUserController::signup()
{
    endEditing();
    cancelConnection();
    // An incomplete form is refused before the user object changes; the shaking button is the only
    // reply.
    if (isBlank(signupMailField_->stringValue()) || signupPasswordField_->stringValue().isEmpty()
        || isBlank(signupFirstNameField_->stringValue()) || isBlank(signupLastNameField_->stringValue())) {
        QB::shakeWithDelegate(signupButton_);
        return;
    }
    if (refusesWithoutService())
        return;
    // The mail must be set before the password, whose secret item is keyed by it.
    user_->setMail(signupMailField_->stringValue().trimmed());
    QString error;
    if (!user_->setPassword(signupPasswordField_->stringValue(), &error)) {
        // The names are not written yet at this point, so they are left alone.
        clearCredentials(false);
        showError(error);
        return;
    }
    user_->setFirstName(signupFirstNameField_->stringValue().trimmed());
    user_->setLastName(signupLastNameField_->stringValue().trimmed());
    QPointer<ZVUserController> self(this);
    // Made once and passed to both requests, so the spinner stands in the sign-up button's place
    // for the login as well.
    const ConnectionBlock block = connectionBlockFor(signupButton_);
    user_->signup(
        [self, block](const QString& failure) {
            if (!self)
                return;
            // Success is a null string. The test is isNull and not isEmpty, so a failure that
            // comes with an empty text still counts as one.
            if (!failure.isNull()) {
                self->clearCredentials(true);
                self->showError(failure);
                return;
            }
            // A new account's mail has no tokens yet; any left from before must not stand in
            // for the password just chosen.
            self->user_->discardTokens();
            self->user_->login(
                [self](const QString& loginFailure) {
                    if (!self)
                        return;
                    if (!loginFailure.isNull()) {
                        self->clearCredentials(true);
                        self->showError(loginFailure);
                        return;
                    }
                    self->updateUI();
                },
                block);
        },
        block);
}

void ZVUserController::login()
{
    endEditing();
    cancelConnection();
    if (isBlank(loginMailField_->stringValue()) || loginPasswordField_->stringValue().isEmpty()) {
        QB::shakeWithDelegate(loginButton_);
        return;
    }
    if (refusesWithoutService())
        return;
    // Set first, because the tokens and the password handled next belong to this mail.
    user_->setMail(loginMailField_->stringValue().trimmed());
    QString error;
    // Tokens left under this mail would sign in without the password typed now.
    if (!user_->discardTokens(&error) || !user_->setPassword(loginPasswordField_->stringValue(), &error)) {
        clearCredentials(false);
        showError(error);
        return;
    }
    QPointer<ZVUserController> self(this);
    user_->login(
        [self](const QString& failure) {
            if (!self)
                return;
            if (!failure.isNull()) {
                self->clearCredentials(false);
                self->showError(failure);
                return;
            }
            // After the sign-in the user is updated; the notification observed in viewDidLoad then
            // refreshes the screen.
            self->user_->update();
        },
        connectionBlockFor(loginButton_));
}

// Empties hidden fields too, so no password typed earlier is still there when the sign-in groups
// show again.
void ZVUserController::setFieldsEmpty()
{
    for (QBTextField* field : {signupMailField_, signupFirstNameField_, signupLastNameField_, loginMailField_})
        field->setStringValue(QString());
    for (QBSecureTextField* field : {signupPasswordField_, loginPasswordField_})
        field->setStringValue(QString());
}

void ZVUserController::logout()
{
    user_->logout();
    // Comes after the user's logout: updateUI copies the user's mail into the sign-in field, so a
    // refresh during the logout could refill a field emptied earlier.
    setFieldsEmpty();
}

void ZVUserController::deleteAccount()
{
    auto* alert = new QBAlert(QString(), text("SureDeleteAccount"), frameworkText("Cancel"), {text("Delete")}, view());
    QPointer<ZVUserController> self(this);
    alert->showInWindow(view()->window(), [self](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        // Index 0 is Delete, the single entry in the alert's button list. With any other index the
        // account stays.
        if (!self || index != 0)
            return;
        if (self->refusesWithoutService())
            return;
        // The request starts only after the confirmation. Its success runs the normal logout,
        // which also empties the fields; after a failure the user stays signed in and sees the
        // error.
        self->user_->deleteAccount(
            [self](const QString& failure) {
                if (!self)
                    return;
                if (!failure.isNull())
                    self->showError(failure);
                else
                    self->logout();
            },
            self->connectionBlockFor(self->deleteAccountButton_));
    });
}

void ZVUserController::sendValidationMail()
{
    if (refusesWithoutService())
        return;
    QPointer<ZVUserController> self(this);
    // A null failure means success, and the text that came with it is shown without a title.
    user_->sendValidationMail(
        [self](const QString& message, const QString& failure) {
            if (!self)
                return;
            if (!failure.isNull())
                self->showError(failure);
            else
                self->showMessage(QString(), message);
        },
        connectionBlockFor(sendValidationMailButton_));
}

void ZVUserController::forgotPassword()
{
    // The address is a localized text, so it can differ by language. Strict mode makes a malformed
    // one invalid instead of mending it, and the test below then refuses it.
    const QUrl page(text("ForgotPasswordURL"), QUrl::StrictMode);
    // Only a secure page of the service opens in the browser.
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty()) {
        showError(text("UnsafeAddress"));
        return;
    }
    QDesktopServices::openUrl(page);
}

void ZVUserController::showError(const QString& error) { showMessage(frameworkText("Error"), error); }

// Without a loaded view there is no window to attach the alert to, so the message is dropped.
void ZVUserController::showMessage(const QString& title, const QString& message)
{
    if (!isViewLoaded())
        return;
    auto* alert = new QBAlert(title, message, QString(), {frameworkText("OK")}, view());
    // The alert deletes itself once it is answered; the callback uses nothing of the screen, so it
    // may run after the screen has gone.
    alert->showInWindow(view()->window(), [](QBAlert* shown, qint64) { shown->deleteLater(); });
}
