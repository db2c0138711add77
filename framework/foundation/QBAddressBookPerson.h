#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A postal address of a contact card.
struct QBAddressBookAddress {
    QString street;
    QString zipCode;
    QString city;
    QString state;
    QString country;
    friend bool operator==(const QBAddressBookAddress&, const QBAddressBookAddress&) = default;
};

// One contact card, as the callers of the people picker read it.
class QBAddressBookPerson {
public:
    QString firstName;
    QString lastName;
    QString organization;
    bool isCompany = false;
    // Encoded photo bytes; decode with the image helpers' allocation limit.
    QByteArray imageData;
    QList<QBAddressBookAddress> addresses;
    QStringList phones;
    QStringList emails;

    // The organisation for a company card, else the first name, a blank
    // (only after something) and the last name; missing parts left out.
    QString name() const;
    // Order of the two names by plain text comparison: <0, 0 or >0.
    int compare(const QBAddressBookPerson& other) const;
};
