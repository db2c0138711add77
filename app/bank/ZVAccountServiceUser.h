#pragma once

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

// What the application shell asks of the account-service user: the refresh at launch and
// activation, the check of the aggregation connections, and the observable list of the
// connections that need the user's action (key "linxoConnectionsNeedingUserAction").
// Shell code holds this interface so that tests can hand it a fake.
class ZVAccountServiceUser : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ZVAccountServiceUser)
public:
    virtual void update() = 0;
    virtual void checkLinxoConnections() = 0;
    // Null until a connection list has been received, and after a failed one.
    virtual QVariant linxoConnectionsNeedingUserActionValue() const = 0;
};
