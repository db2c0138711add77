#include "library/ZVDatabaseManager.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManagerCopy.h"

ZVDatabaseManager::ZVDatabaseManager()
{
    // Background work and imports copy the document's manager as this class.
    QB::registerDatabaseManagerClassForCopies<ZVDatabaseManager>();
}

ZVDatabaseManager::~ZVDatabaseManager() = default;

QString ZVDatabaseManager::createStatementsFile() const
{
    return ZVSchemaResource;
}

const QBClass& ZVDatabaseManager::rootObjectClass() const
{
    return ZVLibrary::staticClass();
}

bool ZVDatabaseManager::loadData(QBError* error)
{
    if (!QBDatabaseManager::loadData(error))
        return false;
    if (ZVLibrary* root = library())
        root->loadCollections();
    return true;
}

void ZVDatabaseManager::dataDidLoad()
{
    ZVLibrary* root = library();
    if (!root || isReadOnly())
        return;
    root->setNeedsComputeScheduledTransactions();
    root->setNeedsComputeRemainingTransactions();
    for (ZVCurrency* currency : QList<ZVCurrency*>(root->currencies()))
        currency->updateChangeRate();
}

ZVLibrary* ZVDatabaseManager::library() const
{
    return ZVLibrary::libraryOf(this);
}
