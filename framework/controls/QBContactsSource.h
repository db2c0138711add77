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
    // Whether the user may point the source at another folder of contacts;
    // setFolder keeps the choice for every later read.
    virtual bool canChooseFolder() const { return false; }
    virtual void setFolder(const QString& path) const { Q_UNUSED(path); }
};
