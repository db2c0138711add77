#pragma once

#include <QString>

// Localised texts from string tables (see QBStringTable.h for the file format).
//
// The framework's tables are resources ":/framework/strings/<Table>.strings"; the
// application registers the folder of its own tables once at start-up. Tables are
// read at first use and kept. A key that no table has answers the key itself.

inline const QString QBDefaultStringTable = QStringLiteral("Localizable");
inline const QString QBSynchronizationStringTable = QStringLiteral("Synchronization");
// Marks a key of the framework's tables in widget keys and templates ("lib:HelpTemplate").
inline const QString QBFrameworkStringPrefix = QStringLiteral("lib:");

// Folder of the application's tables, e.g. ":/app/strings". Set it before the first lookup;
// setting it again forgets the application tables read so far.
void QBSetApplicationStringsFolder(const QString& folder);
QString QBApplicationStringsFolder();

// The key looked up in the application's table; a key with the "lib:" prefix is looked up,
// without the prefix, in the framework's table of that name (a missing one answers the
// key without the prefix).
QString QBLocalizedString(const QString& key, const QString& table = QBDefaultStringTable);

// The key looked up in the framework's own table.
QString QBFrameworkLocalizedString(const QString& key, const QString& table = QBDefaultStringTable);

// The key looked up in the application's "Synchronization" table and, when that gives
// the key back, in the framework's.
QString QBLocalizedSynchronizationString(const QString& key);
