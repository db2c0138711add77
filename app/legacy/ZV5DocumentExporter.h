#pragma once

#include "legacy/ZV5ManagedObjectContext.h"

#include "platform/QBDecimal.h"
#include "platform/QBError.h"
#include "store/QBRequestsMap.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

class QBAbstractRule;
class QBAction;
class QBCondition;
class QBConstant;
class QBDatabaseObject;
class QBParameter;
class ZVAbstractAccount;
class ZVAbstractBudget;
class ZVAbstractClient;
class ZVAbstractTransaction;
class ZVAbstractTransactionSplit;
class ZVBankStatement;
class ZVBudgetItem;
class ZVCard;
class ZVCategory;
class ZVCheckbook;
class ZVCurrency;
class ZVDatabaseManager;
class ZVInterestRate;
class ZVInvestmentTransactionInfo;
class ZVInvoice;
class ZVInvoiceItem;
class ZVQuote;
class ZVReport;
class ZVSecurity;
class ZVTax;
class ZV5AccountExporter;
class ZV5BudgetExporter;
class ZV5ConfigurationExporter;
class ZV5ReferenceDataExporter;
class ZV5RuleExporter;
class ZV5TransactionExporter;

inline const QString ZV5ExportErrorDomain = QStringLiteral("ZV5ExportErrorDomain");
enum ZV5ExportErrorCode {
    ZV5ExportErrorLocation = 1,   // no package can be made there
    ZV5ExportErrorPassword = 2,   // a protected document without its password
    ZV5ExportErrorWrite = 3,      // the store or the package could not be written
};

// Writes the whole current document into a new v5 "zelvadb" package.
//
// The document is only read: the default schedules the v5 model expects are
// made in a throwaway manager. The package is built under a temporary name
// beside the target and renamed over it only once its store is saved; on any
// failure it is removed and an existing package at the target stays whole.
// Unordered collections are written in ID order, so that two exports of one
// document hold the same rows.
class ZV5DocumentExporter {
public:
    explicit ZV5DocumentExporter(ZVDatabaseManager* manager);
    ~ZV5DocumentExporter();
    ZV5DocumentExporter(const ZV5DocumentExporter&) = delete;
    ZV5DocumentExporter& operator=(const ZV5DocumentExporter&) = delete;

    ZVDatabaseManager* databaseManager() const { return databaseManager_; }
    ZV5ManagedObjectContext* managedObjectContext() const { return context_.get(); }
    QBRequestsMap<ZV5ManagedObject>& oldObjects() { return oldObjects_; }

    // A protected document needs its password: it is checked against the
    // document's verifier and gives the digest the v5 format stores. It is
    // forgotten when the export ends.
    void setPassword(const QString& password) { password_ = password; }

    // The v5 format cannot encipher: a protected document's data stays readable.
    static QString passwordWarning();

    // Writes the package; false with *error naming the file and the step.
    bool exportManagedObjectContextAtURL(const QUrl& url, QBError* error = nullptr);
    // The two halves of the export, for callers that save on a worker: the
    // context is built from the document (main thread), then saveAtURL writes
    // it (touches no model object).
    bool buildManagedObjectContext(QBError* error = nullptr);
    bool saveAtURL(const QUrl& url, QBError* error = nullptr) const;

    // Stops the store's writing past this many pages (0: no limit), as a full disk would.
    void setMaximumPageCount(qint64 pages) { maximumPageCount_ = pages; }

    // The writers: each takes a current object and returns the v5 object it
    // inserted, or nullptr for a kind the v5 model has no entity for.
    ZV5ManagedObject* exportCurrency(ZVCurrency* currency);
    ZV5ManagedObject* exportCategory(ZVCategory* category);
    ZV5ManagedObject* exportSecurity(ZVSecurity* security);
    ZV5ManagedObject* exportQuote(ZVQuote* quote);
    ZV5ManagedObject* exportTax(ZVTax* tax);
    ZV5ManagedObject* exportClient(ZVAbstractClient* client);
    ZV5ManagedObject* exportInvoice(ZVInvoice* invoice);
    ZV5ManagedObject* exportInvoiceItem(ZVInvoiceItem* item);
    ZV5ManagedObject* exportInvoiceTemplate(QBDatabaseObject* invoiceTemplate);
    ZV5ManagedObject* exportAccount(ZVAbstractAccount* account);
    ZV5ManagedObject* exportCheckbook(ZVCheckbook* checkbook);
    ZV5ManagedObject* exportCard(ZVCard* card);
    ZV5ManagedObject* exportInterestRate(ZVInterestRate* rate);
    ZV5ManagedObject* exportBankStatement(ZVBankStatement* statement);
    ZV5ManagedObject* exportTransaction(ZVAbstractTransaction* transaction);
    ZV5ManagedObject* exportTransactionSplit(ZVAbstractTransactionSplit* split);
    ZV5ManagedObject* exportInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info);
    ZV5ManagedObject* exportBudget(ZVAbstractBudget* budget);
    ZV5ManagedObject* exportBudgetItem(ZVBudgetItem* item);
    ZV5ManagedObject* exportReport(ZVReport* report);
    ZV5ManagedObject* exportRule(QBAbstractRule* rule);
    ZV5ManagedObject* exportCondition(QBCondition* condition);
    ZV5ManagedObject* exportParameter(QBParameter* parameter);
    ZV5ManagedObject* exportAction(QBAction* action);
    ZV5ManagedObject* exportSavedCondition(QBDatabaseObject* savedCondition);
    ZV5ManagedObject* exportImportPlugin(QBDatabaseObject* plugin);
    ZV5ManagedObject* exportImportDataProvider(QBDatabaseObject* provider);
    ZV5ManagedObject* exportExportPlugin(QBDatabaseObject* plugin);

    // What the writers share.
    ZV5ManagedObject* insert(const QString& entityName);
    // ID and, unless only the ID is wanted, lastModificationDate.
    static void setIdentity(ZV5ManagedObject* v5, const QBDatabaseObject* current, bool withDate = true);
    void registerObject(ZV5ManagedObject* v5, const QString& ID) { oldObjects_.setObject(v5, ID); }
    ZV5ManagedObject* lookup(const QBDatabaseObject* current) const;
    void request(const QBDatabaseObject* current, std::function<void(ZV5ManagedObject*)> action);
    void request(const QString& ID, std::function<void(ZV5ManagedObject*)> action);
    const QString& timeZoneName() const { return timeZoneName_; }
    static QVariant iconData(const QImage& rawIcon);
    static QVariant colorText(const QColor& color);
    static QVariant decimal(const QBDecimal& value);
    static QVariant decimal(const std::optional<QBDecimal>& value);
    static QVariant date(const QDateTime& value);
    // The v5 constant of the same class and name (the v5 names where they differ).
    static QVariant constant(const QBConstant* constant);
    // Links to an object just written (listed nowhere yet), both sides at once and
    // without searching the lists: many transactions share an account or category.
    static void addNew(ZV5ManagedObject* owner, const QString& key, ZV5ManagedObject* member);
    static void setNew(ZV5ManagedObject* object, const QString& key, ZV5ManagedObject* target);
    // An identifier for an object the export makes up: a UUID derived from its
    // owner's identifier and its role, the same at every export.
    static QString madeUpID(const QString& ownerID, const QString& role);
    // A kind without v5 entity, left out and counted in the log.
    void skip(const QString& kind) { ++skipped_[kind]; }
    const QMap<QString, int>& skipped() const { return skipped_; }

    // The fields an account and a budget node, leaf or group, write alike.
    template <class Node>
    void setNodeFields(ZV5ManagedObject* v5, const Node* node) const
    {
        setIdentity(v5, node);
        v5->setValue(QStringLiteral("name"), node->name());
        v5->setValue(QStringLiteral("iconData"), iconData(node->rawIcon()));
        v5->setValue(QStringLiteral("hidden"), node->isHidden());
        v5->setValue(QStringLiteral("comment"), node->comment());
        v5->setObject(QStringLiteral("currency"), lookup(node->currency()));
    }

    // Members of a set, in ID order: the export is the same every time.
    template <class Collection>
    static auto inIDOrder(const Collection& collection)
    {
        QList<typename Collection::value_type> list(collection.begin(), collection.end());
        std::sort(list.begin(), list.end(), [](const auto* a, const auto* b) { return a->ID() < b->ID(); });
        return list;
    }

private:
    bool fail(QBError* error, int code, const QString& path, const QString& step, const QString& reason = QString()) const;
    std::optional<QString> passwordDigest(QBError* error) const;
    // Renames the new package over the target, keeping the old one until that worked.
    bool replace(const QString& package, const QString& path, QBError* error) const;
    void exportTombstones();
    void exportLibrary(ZV5ManagedObject* library);
    void exportFiltersBars();
    void logSkipped() const;

    ZVDatabaseManager* databaseManager_;
    std::unique_ptr<ZV5ManagedObjectContext> context_;
    QBRequestsMap<ZV5ManagedObject> oldObjects_;
    QString password_;
    QString timeZoneName_;
    qint64 maximumPageCount_ = 0;
    QMap<QString, int> skipped_;
    std::unique_ptr<ZV5ReferenceDataExporter> referenceData_;
    std::unique_ptr<ZV5TransactionExporter> transactions_;
    std::unique_ptr<ZV5AccountExporter> accounts_;
    std::unique_ptr<ZV5BudgetExporter> budgets_;
    std::unique_ptr<ZV5RuleExporter> rules_;
    std::unique_ptr<ZV5ConfigurationExporter> configurations_;
};
