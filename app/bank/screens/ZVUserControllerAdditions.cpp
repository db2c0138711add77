/*
 * Runs the action for a verified user and otherwise drops it, leading the user on by one of two
 * routes. An ID of 0 counts as having no account and opens the account sheet; another ID brings an
 * alert whose second button asks for the validation mail again, with the outcome shown in a
 * further alert. The action is neither stored nor retried, so it must be started again once the
 * user is verified.
 */
#include "bank/screens/ZVUserControllerAdditions.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVUser.h"
#include "bank/screens/ZVUserController.h"
#include "controls/QBAlert.h"
#include "document/QBDocument.h"
#include "platform/QBLocalizedString.h"

#include <QPointer>

namespace {

QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }

void showAnswer(QWidget* window, const QString& message, const QString& error)
{
    // Null means success; an empty but non-null error text still counts as a failure.
    const bool failed = !error.isNull();
    auto* alert = new QBAlert(failed ? QBFrameworkLocalizedString(QStringLiteral("Error")) : QString(),
                              failed ? error : message, QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))},
                              window);
    alert->showInWindow(window, [](QBAlert* shown, qint64) { shown->deleteLater(); });
}

void askToVerify(QBDocument* document, QWidget* window, ZVUser* user)
{
    auto* alert = new QBAlert(text("Warning"), text("UserAccountNotVerified"), QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK")), text("ResendValidationMail")}, window);
    // The reply can come after the window has gone; the pointer then reads null and no alert is
    // shown.
    QPointer<QWidget> guardedWindow(window);
    auto answered = [user, guardedWindow](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        // Index 1 is the resend button, second in the list above.
        if (index != 1)
            return;
        user->sendValidationMail([guardedWindow](const QString& message, const QString& error) {
            if (guardedWindow)
                showAnswer(guardedWindow, message, error);
        });
    };
    if (document)
        alert->showInWindow(window, document->activities(), answered);
    else
        alert->showInWindow(window, answered);
}

} // namespace

void ZVUserControllerAdditions::checkUserIsVerifiedInWindow(QBDocument* document, QWidget* window,
                                                             const std::function<void()>& action, ZVUser* user)
{
    ZVUser* current = user ? user : ZVLinxo2ImportDataProvider::serviceUser();
    if (current->isVerified()) {
        if (action)
            action();
        return;
    }
    if (current->ID() != 0)
        askToVerify(document, window, current);
    else
        ZVUserController::showSheet(document, window, text("NoUserAccount"), current);
}
