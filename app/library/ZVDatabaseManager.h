#pragma once

#include "store/QBDatabaseManager.h"

class ZVLibrary;

// The manager of a Zelvano document: the application's schema on top of the
// framework's, the library as root object, and the loading of the library's
// collections. Open one with QBDatabaseManager::open<ZVDatabaseManager>(...).
class ZVDatabaseManager : public QBDatabaseManager {
public:
    ZVDatabaseManager();
    ~ZVDatabaseManager() override;

    QString createStatementsFile() const override;
    const QBClass& rootObjectClass() const override;
    bool loadData(QBError* error) override;
    // For a writable document: asks for the idle computations, then refreshes
    // the change rate of every currency.
    void dataDidLoad() override;

    ZVLibrary* library() const;
};
