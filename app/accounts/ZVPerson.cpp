#include "accounts/ZVPerson.h"

#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVPerson, ZVAbstractAccount, [](QBStoredClassBuilder<ZVPerson>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    // The person's own owner row; a decoded person gets a fresh one (not archived).
    c.field({QStringLiteral("owner"), QBColumnEncoding::String, QStringLiteral("ownerID")}, &ZVPerson::ownerID,
            &ZVPerson::setOwnerID);
    c.creatable();
})

ZVPerson::ZVPerson() = default;
ZVPerson::~ZVPerson() = default;

void ZVPerson::setName(const QString& name)
{
    ZVAbstractAccount::setName(name.isEmpty() ? QBLocalizedString(QStringLiteral("NewPerson")) : name);
}

void ZVPerson::setOwnerID(const QString& ID)
{
    setStoredValue<&ZVPerson::setOwnerID>(ownerID_, ID);
}
