/*
 * Builds a contact's display name and orders contacts by it, so company cards sort by organization
 * among the people, with upper and lower case kept distinct.
 */
#include "foundation/QBAddressBookPerson.h"

QString QBAddressBookPerson::name() const
{
    if (isCompany)
        return organization;
    QString result = firstName;
    if (!lastName.isEmpty()) {
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        result += lastName;
    }
    return result;
}

int QBAddressBookPerson::compare(const QBAddressBookPerson& other) const
{
    const int order = QString::compare(name(), other.name(), Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
