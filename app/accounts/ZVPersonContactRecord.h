#pragma once

#include <QByteArray>
#include <QString>

// What the people picker reads from a contact card (a vCard): the names, the
// company flag and the picture's bytes. There is no system address book here.
struct ZVPersonContactRecord {
    QString firstName;
    QString lastName;
    QString organization;
    bool isCompany = false;
    QByteArray imageData;

    // The organization for a company card; else the first name, a space
    // (only after a first name) and the last name.
    QString name() const
    {
        if (isCompany)
            return organization;
        if (firstName.isEmpty())
            return lastName;
        return lastName.isEmpty() ? firstName : firstName + QLatin1Char(' ') + lastName;
    }
};
