#pragma once

#include <functional>

class QBDocument;
class QWidget;
class ZVUser;

// The verified-user gate of a document: actions that go through the account service's
// aggregation relay run only for a user whose mail the service has verified. Otherwise the
// user is led towards a verified account and the action is dropped; the alert or the
// account sheet waits for the document's current activity.
class ZVUserControllerAdditions {
public:
    // Runs the action at once, before returning, when the user is verified. Sheets appear on
    // the window; the user is the service user of the relayed downloads unless one is given.
    static void checkUserIsVerifiedInWindow(QBDocument* document, QWidget* window, const std::function<void()>& action,
                                            ZVUser* user = nullptr);
};
