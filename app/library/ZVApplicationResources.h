#pragma once

#include <QString>

// Where the application's resources are compiled in (":/app/...").
inline const QString ZVStringsFolder = QStringLiteral(":/app/strings");
inline const QString ZVSchemaResource = QStringLiteral(":/app/schema/ZVDatabase.sql");
// The update statements of a version ("%1": the version, "1.0.4").
inline const QString ZVUpdateStatementsResource = QStringLiteral(":/app/schema/ZVDatabase %1.sql");
inline const QString ZVSampleTransactionsResource = QStringLiteral(":/app/sample/SampleTransactions.csv");
inline const QString ZVImagesFolder = QStringLiteral(":/app/images");

class QImage;

// Images that views tint (alpha masks) carry this text key set to "1".
inline const QString ZVTemplateImageKey = QStringLiteral("QBTemplateImage");

// An application image by name (":/app/images/<name>.png"); null when there is none.
QImage ZVApplicationImageNamed(const QString& name);
// The same, marked as a template image.
QImage ZVTemplateImageNamed(const QString& name);
