/*
 * Passes a changed share on to the person's cached balance of owned accounts, while loading values
 * or storing an equal ratio leaves that cache alone.
 */
#include "accounts/ZVAccountOwner.h"

#include "accounts/ZVPerson.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAccountOwner, ZVOwner, [](QBStoredClassBuilder<ZVAccountOwner>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.creatable();
})

ZVAccountOwner::ZVAccountOwner() = default;
ZVAccountOwner::~ZVAccountOwner() = default;

void ZVAccountOwner::setRatio(const QBDecimal& ratio)
{
    const QBDecimal old = this->ratio();
    ZVOwner::setRatio(ratio);
    // The ratio is read back after the base setter, so what was really stored is compared, not the
    // argument.
    if (ZVPerson* owner = person(); owner && !isLoadingValues() && this->ratio() != old)
        owner->invalidateOwnedAccountsBalance();
}
