#pragma once

#include <QDateTime>
#include <QString>

class QBDatabaseManager;

// What the cloud handlers share: the archive's name and the versions' titles.
namespace QB {
// The ID of the manager's root object; empty without a manager or root object.
QString synchronizationRootID(const QBDatabaseManager* manager);
// The date with the full date style and the short time style of the user's locale.
QString synchronizationVersionTitle(const QDateTime& date);
// The title of a file named "<root ID><suffix>.zip" other than the own archive: the date
// followed by what the service added to the name.
QString synchronizationConflictTitle(const QDateTime& date, const QString& fileName, const QString& rootID);
// A free path in the temporary folder for a name that came from outside, reduced to one
// plain file-name component and reserved by an empty file; empty when none could be made.
QString synchronizationTemporaryPath(const QString& name);
} // namespace QB
