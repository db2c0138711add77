#pragma once

#include "foundation/QBAddressBookPerson.h"

#include <QList>
#include <QString>

// Where the people picker finds its contacts: this system has no address
// book, so a source stands in for it.
class QBContactsSource {
public:
    virtual ~QBContactsSource() = default;
    virtual QList<QBAddressBookPerson> people() const = 0;
    // Why the list is empty when it is (none configured, unreadable), or "".
    virtual QString emptyListMessage() const { return QString(""); }
};
