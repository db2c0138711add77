#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "import/providers/ZVImportDataProvider.h"

class QBClass;
class QBDatabaseManager;
class ZVURLImportDataProvider;
class ZVImportProgress;
class ZVImportedAccount;
class ZVImportedTransaction;
class ZVTransaction;
class ZVTransactionsMatch;

// One import over several data providers, from the fetching of their
// statements to the commit of the result. It works on a scratch copy of the
// document's database manager (the caller makes it and keeps it alive): the
// accounts, the created transactions, rule effects, remembered mappings and
// provider dates all change there, and finalization commits the copy into
// the document in one step, undoable there. No user interface: the caller
// runs the steps in order (getData until no provider is getting data,
// parseData, mapAccounts, createAccounts, checkUnmappedValues,
// createTransactions) and ends with finalizeDataProviders or cancel.
//
// Matching never scans: per imported account the existing transactions are
// indexed by external ID and by amount, each sorted by day, and every line
// finds its candidates inside its window by binary search. An existing
// transaction is matched once: a reconciled or ignored line reserves it.
class ZVImportSession {
public:
    // Records an analytics event (name, properties).
    using AnalyticsRecorder = std::function<void(const QString& name, const QVariantMap& properties)>;

    explicit ZVImportSession(QBDatabaseManager* scratchCopy);
    ~ZVImportSession();
    ZVImportSession(const ZVImportSession&) = delete;
    ZVImportSession& operator=(const ZVImportSession&) = delete;

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    const QList<ZVImportDataProvider*>& dataProviders() const { return dataProviders_; }
    // A provider of the scratch copy; once.
    void addDataProvider(ZVImportDataProvider* provider);
    // A statement file (opened, chosen or downloaded) as a one-off URL
    // provider: the format given, else the reader declaring the file's
    // extension; the last configuration chosen for that format, else the
    // first, else a new one. None when no reader takes the file.
    ZVURLImportDataProvider* addStatementFile(const QString& path, const QBClass* pluginClass = nullptr);
    // The registered reader whose declared extensions hold the file's.
    static const QBClass* pluginClassForFile(const QString& path);

    // Starts the idle providers in order, one request at a time: stops at the
    // first that is then getting data. The handler asks for the next run.
    void getDataWithCompletionHandler(const ZVImportDataProvider::DataHandler& handler);
    bool isGettingData() const;
    void parseData();
    // Maps the imported accounts (remembered mapping, number, name); answers
    // those left without an account, in provider and account order.
    QList<std::shared_ptr<ZVImportedAccount>> mapAccounts();
    // Creates the accounts asked for and remembers every mapping.
    void createAccounts();
    void checkUnmappedValues();
    // The statement lines createTransactions would create: those of the providers whose
    // unmapped values are checked.
    qint64 linesToCreate() const;
    // Creates, files (after the rules), categorizes and matches. With a progress it
    // counts each line created and matched, and a cancel stops it between lines (what
    // is made stays in the scratch copy, which the cancelled session throws away). A
    // worker may run it over a scratch copy no one else touches meanwhile.
    void createTransactions(ZVImportProgress* progress = nullptr);

    // Every transaction the session created, in creation order.
    QList<ZVTransaction*> transactions() const;
    ZVImportedTransaction* importedTransaction(const ZVTransaction* transaction) const;
    std::shared_ptr<ZVTransactionsMatch> match(const ZVTransaction* existing) const;
    // The existing transaction an ignored line stands for (the line is already in the
    // document), or none.
    const ZVTransaction* ignoredCounterpart(const ZVTransaction* created) const;
    bool isStoodForByIgnoredLine(const ZVTransaction* existing) const { return ignoredExisting_.contains(existing); }
    // A match made by the user: its existing transactions leave their old matches.
    void addMatch(const std::shared_ptr<ZVTransactionsMatch>& match);
    // Its imported transactions are left without an action.
    void removeMatch(const std::shared_ptr<ZVTransactionsMatch>& match);

    // Applies the actions, finalizes the listed providers and commits the
    // copy; false, changing nothing, while a line has no action.
    bool finalizeDataProviders(const QList<ZVImportDataProvider*>& providers);
    // Tells every provider's finalization handler that the import was cancelled.
    void cancel();

    // The usage analytics by default.
    void setAnalyticsRecorder(AnalyticsRecorder recorder) { analytics_ = std::move(recorder); }

private:
    class AccountIndex;

    void fileMovedTransactions(ZVImportDataProvider* provider);
    void matchAccount(ZVImportedAccount* account, const ZVImportPlugin& settings, ZVImportProgress* progress);
    void deleteCreatedTransaction(ZVTransaction* transaction);
    void deleteCreatedTransactions(const QList<ZVTransaction*>& transactions);
    void finalizeProvider(ZVImportDataProvider* provider);
    static ZVImportPlugin* settingsOf(const ZVImportedTransaction& imported);

    QBDatabaseManager* databaseManager_;
    QList<ZVImportDataProvider*> dataProviders_;
    QList<ZVTransaction*> createdOrder_;
    QHash<const ZVTransaction*, std::shared_ptr<ZVImportedTransaction>> importedTransactionsMap_;
    QHash<const ZVTransaction*, std::shared_ptr<ZVTransactionsMatch>> existingTransactionsMap_;
    // Existing transactions an ignored line stands for: taken like a match.
    QSet<const ZVTransaction*> ignoredExisting_;
    QHash<const ZVTransaction*, const ZVTransaction*> ignoredCounterparts_;
    AnalyticsRecorder analytics_;
};
