#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;
class ZV5DocumentExporter;
class ZV5ManagedObject;
class ZVAbstractAccount;
class ZVAccount;
class ZVBankStatement;
class ZVCard;
class ZVCheckbook;
class ZVDatabaseManager;
class ZVInterestRate;
class ZVOwner;
class ZVScheduledTransaction;

// The v5 export of the account tree: accounts with their owner shares, the
// information of their type, statements and transactions; persons; groups.
//
// Where the v5 model expects schedules the document lacks (the transfer pair
// of a credit card or loan without linked account, the interest schedule of a
// savings account without rates), they are made with the defaults of new
// schedules in a throwaway document, so the user's document is never changed.
class ZV5AccountExporter {
public:
    explicit ZV5AccountExporter(ZV5DocumentExporter& exporter);
    ~ZV5AccountExporter();

    ZV5ManagedObject* exportAccount(ZVAbstractAccount* account);
    ZV5ManagedObject* exportCheckbook(ZVCheckbook* checkbook);
    ZV5ManagedObject* exportCard(ZVCard* card);
    ZV5ManagedObject* exportInterestRate(ZVInterestRate* rate);
    ZV5ManagedObject* exportBankStatement(ZVBankStatement* statement);
    // After the export: nothing of the default schedules is needed any more.
    void closeThrowawayDocument();

private:
    ZV5ManagedObject* exportAccountOwner(ZVOwner* owner);
    void exportAccountInfo(ZV5ManagedObject* v5, ZVAccount& account);
    // Schedules A (on the account) and B (without) of a default transfer.
    void exportDefaultTransfer(ZV5ManagedObject* info, const ZVAccount& account, bool loan);
    void exportDefaultInterest(ZV5ManagedObject* info);
    ZVScheduledTransaction* newSchedule(const QString& ID, const QString& nameKey, int unit);
    ZV5ManagedObject* exportMadeUp(ZVScheduledTransaction* schedule);
    ZVDatabaseManager* throwawayManager();

    ZV5DocumentExporter& exporter_;
    std::unique_ptr<QTemporaryDir> throwawayFolder_;
    std::unique_ptr<ZVDatabaseManager> throwaway_;
};
