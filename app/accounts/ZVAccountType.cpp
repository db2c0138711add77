/*
 * Defines the account kinds as shared constants, created on first use and then kept for the life
 * of the process. Each accessor returns the same pointer every time, so kinds can be compared by
 * address. Registration runs during static initialization and lists the constants in value order,
 * 0 to 6.
 */
#include "accounts/ZVAccountType.h"

#include "library/ZVApplicationResources.h"

namespace {
// The initializer is run for its side effect. The accessors use function-local statics, so they
// work however the static initialization of different source files is ordered.
const bool registeredForArchives = ZVAccountType::registerForArchives();
} // namespace

void ZVAccountType::registerConstants()
{
    addConstant(checkingAccount());
    addConstant(creditCardAccount());
    addConstant(savingsAccount());
    addConstant(cashAccount());
    addConstant(assetsAccount());
    addConstant(loanAccount());
    addConstant(investmentAccount());
}

// The name and value given here go into the constant itself. Both must stay unique, and the name
// also selects the icon, so renaming a kind changes the image that is looked up.
#define ZV_ACCOUNT_TYPE(accessor, name, value)                                                                        \
    const ZVAccountType* ZVAccountType::accessor()                                                                     \
    {                                                                                                                  \
        static const ZVAccountType* constant = new ZVAccountType(QStringLiteral(name), value);                         \
        return constant;                                                                                               \
    }

ZV_ACCOUNT_TYPE(checkingAccount, "CheckingAccount", 0)
ZV_ACCOUNT_TYPE(creditCardAccount, "CreditCardAccount", 1)
ZV_ACCOUNT_TYPE(savingsAccount, "SavingsAccount", 2)
ZV_ACCOUNT_TYPE(cashAccount, "CashAccount", 3)
ZV_ACCOUNT_TYPE(assetsAccount, "AssetsAccount", 4)
ZV_ACCOUNT_TYPE(loanAccount, "LoanAccount", 5)
ZV_ACCOUNT_TYPE(investmentAccount, "InvestmentAccount", 6)

#undef ZV_ACCOUNT_TYPE

QImage ZVAccountType::icon() const
{
    return ZVTemplateImageNamed(name());
}
