/*
 * Registers the interface with the runtime and exposes its connection list as a property without a
 * setter.
 */
#include "bank/ZVAccountServiceUser.h"

QB_DEFINE_RUNTIME_CLASS(ZVAccountServiceUser, QBRuntimeObject, [](QBClassBuilder<ZVAccountServiceUser>& c) {
    c.property(QStringLiteral("linxoConnectionsNeedingUserAction"),
               &ZVAccountServiceUser::linxoConnectionsNeedingUserActionValue);
})
