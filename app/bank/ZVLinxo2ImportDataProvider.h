#pragma once

#include "bank/ZVLinxoImportSupport.h"
#include "import/providers/ZVImportDataProvider.h"

#include <QVariantMap>

class QBURLConnection;
class ZVUser;

// The data provider that downloads the accounts aggregated at the bank service, relayed by the
// program's own account service, as one JSON document for its fixed JSON plug-in. Column
// "Linxo_accountInfos": the chosen accounts (none: every account of the user).
class ZVLinxo2ImportDataProvider : public ZVImportDataProvider {
    QB_RUNTIME_CLASS(ZVLinxo2ImportDataProvider)
public:
    using AccountsResultHandler = std::function<void(const QVariantList& accounts, const QString& error)>;
    using TransactionsResultHandler = std::function<void(const std::optional<QVariantList>& transactions, const QString& error)>;
    using ConnectionBlock = std::function<void(QBURLConnection* connection)>;

    ZVLinxo2ImportDataProvider();
    ~ZVLinxo2ImportDataProvider() override;

    QString providerDescription() const override;

    const std::optional<ZVLinxoAccountInfoList>& accountInfos() const { return accountInfos_.list(); }
    // Undoable; the same or an equal list changes nothing.
    void setAccountInfos(const ZVLinxoAccountInfos& infos);
    QString accountInfosJSON() const { return accountInfos_.JSON(); }
    void setAccountInfosJSON(const QString& text) { setAccountInfos(ZVLinxoAccountInfos::fromJSON(text)); }
    QString accountInfosDescription() const { return accountInfos_.description(); }
    // Key "accountInfos": the chosen records as runtime objects.
    QVariantList accountInfoRecords() const { return accountInfos_.records(); }

    // The account-service request in flight; cancelled when the provider goes.
    QBURLConnection* connection() const { return connection_; }
    void setConnection(QBURLConnection* connection) { connection_ = connection; }

    QList<const QBClass*> allowedPluginClasses() const override;
    void createPlugin() override;
    void getDataWithCompletionHandler(const DataHandler& handler) override;
    QList<ZVTransaction*> createTransactionsInDatabaseManager(QBDatabaseManager* manager) override;

    // One account after the other; the first error stops the rest.
    void loadTransactionsForAccounts(const ZVLinxoAccountInfoList& accounts, const QVariantMap& categories,
                                     const AccountsResultHandler& handler, const ConnectionBlock& block);
    // The account's rewritten transactions followed by its initial balance.
    void loadTransactionsForAccount(const ZVLinxoAccountInfo& account, const QVariantMap& categories,
                                    const TransactionsResultHandler& handler, const ConnectionBlock& block);

    // The user that the downloads ask; the signed-in user unless a test sets another.
    static ZVUser* serviceUser();
    static void setServiceUser(ZVUser* user);

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    void fetchCategories(const ZVLinxoAccountInfoList& accounts, const DataHandler& handler, const ConnectionBlock& block);
    void fail(const QString& error, const DataHandler& handler);
    void logCall(const QString& service);
    ZVLinxoAccountInfoList chosenAmong(const ZVLinxoAccountInfoList& fetched) const;
    void rewrite(QVariantList& transactions, const ZVLinxoAccountInfo& account, const QVariantMap& categories) const;
    ConnectionBlock connectionBlock();

    ZVLinxoAccountInfos accountInfos_;
    QBURLConnection* connection_ = nullptr;
};
