#pragma once

#include <QString>
#include <QStringList>

class QBDatabaseObject;
class QBStoredClass;
struct QBStoredColumn;

// Stable texts of stored values, for comparing objects field by field and
// for dumping documents.

// The value of one stored column of the object as text: objects by their ID,
// images by size and first pixel, decimals and durations by their texts.
QString storedFieldText(const QBDatabaseObject& object, const QBStoredColumn& column);
// "Class ID" and one "column=text" line per stored column that has a property.
QStringList storedObjectDump(const QBDatabaseObject& object);
