#pragma once

#include <QVariant>
#include <QVariantMap>

#include <functional>

#include "store/QBDatabaseManager.h"

class ZVLibrary;

// The manager of a Zelvano document: the application's schema on top of the
// framework's (version, update files, migrations of stored rule actions), the
// library as root object, the initial data of a new document and the sample
// data, the usage counts of an opened document and the steps run once it is
// loaded. Open one with QBDatabaseManager::open<ZVDatabaseManager>(...).
class ZVDatabaseManager : public QBDatabaseManager {
public:
    static inline const QString SchemaVersion = QStringLiteral("1.0.5");
    // The versions that have an update file, oldest first.
    static const QStringList& updateVersions();
    static inline const QString DocumentUsageEvent = QStringLiteral("Document");

    // Where the usage event of an opened document goes (the shared analytics
    // by default). Called on the main thread, after the open has returned.
    using UsageReporter = std::function<void(const QString& event, const QVariantMap& properties, const QVariant& document)>;
    static void setUsageReporter(UsageReporter reporter);
    static void report(const QString& event, const QVariantMap& properties, const QVariant& document);

    ZVDatabaseManager();
    ~ZVDatabaseManager() override;

    QString version() const override { return SchemaVersion; }
    QString createStatementsFile() const override;
    // The update files of every version newer than the stored one, oldest first.
    QStringList updateStatementsFilesForVersion(const QString& storedVersion) const override;
    // Rewrites stored rule actions whose parameters moved: "extractCategory"
    // below 1.0.1, "setVar" below 1.0.3. A failing statement fails the open
    // with error 1 quoting that statement.
    bool executeCustomUpdateStatementsForVersion(const QString& storedVersion, QBError* error) override;
    const QBClass& rootObjectClass() const override;
    void addInitialData() override;
    void addSampleData() override;
    // The library's collections; then, for a writable document, the usage
    // counts handed to the reporter.
    bool loadData(QBError* error) override;
    // For a writable document: the planned occurrences and the remaining
    // transactions at once, then the change rates and the quotes.
    void dataDidLoad() override;

    ZVLibrary* library() const;

private:
    bool migrateActions(const QString& actionName, const QString& newParameterText, int movedParameters,
                        QBError* error);
};
