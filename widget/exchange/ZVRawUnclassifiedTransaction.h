#pragma once

#include <QDateTime>
#include <QString>

// One note of the quick-entry program: what the user typed, not parsed, and when.
struct ZVRawUnclassifiedTransaction {
    QDateTime date;
    QString name;
    QString amount;
};
