#include "accounts/ZVFinancialInstitution.h"

QString ZVFinancialInstitution::webURL() const
{
    return properties_.value(QStringLiteral("webURL")).toString();
}
