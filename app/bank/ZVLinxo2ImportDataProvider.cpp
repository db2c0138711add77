/*
 * Downloads the chosen accounts in a chain of asynchronous requests: the account list, then the
 * categories, then the transactions of one account after another. Each transaction is rewritten
 * into the form the JSON plug-in reads, and the finished document is stored as the provider's data
 * before the status becomes DataReceived. Completions hold the provider weakly and do nothing once
 * it is gone, so the caller's handler is not called in that case. Failures of the chain end in one
 * method that sets the status, logs the text and calls the handler. The stored choice of accounts
 * only filters what the service returns.
 */
#include "bank/ZVLinxo2ImportDataProvider.h"

#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVUser.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBJSONSerialization.h"
#include "sync/http/QBURLConnection.h"

#include <QSet>

using L = ZVLinxo2ImportDataProvider;
using namespace ZVLinxoImportSupport;
using ZVModelSupport::fillFormat;

namespace {

QString describeAccountInfos(const QVariant& value)
{
    return accountInfosDescription(accountInfosFromJSON(value.toString()));
}

// Shared by all providers and not owned: whoever sets it keeps the user alive and passes null to
// return to the signed-in one.
ZVUser* injectedUser = nullptr;

} // namespace

QB_DEFINE_STORED_CLASS(ZVLinxo2ImportDataProvider, ZVImportDataProvider, [](QBStoredClassBuilder<ZVLinxo2ImportDataProvider>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Copying, encoding and decoding of this column are left to the class, so takeValuesFrom,
    // encodeWithCoder and initWithCoder work on the list itself and not on its JSON text.
    c.field({AccountInfosColumn, QBColumnEncoding::String, QStringLiteral("accountInfosJSON")}, &L::accountInfosJSON,
            &L::setAccountInfosJSON)
        .alsoSetBy(&L::setAccountInfos)
        .synchronizedAs(AccountInfosChangeKey, describeAccountInfos)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.property(QStringLiteral("accountInfosDescription"), &L::accountInfosDescription)
        .dependsOn({QStringLiteral("accountInfosJSON")});
    c.property(QStringLiteral("accountInfos"), &L::accountInfoRecords).dependsOn({QStringLiteral("accountInfosJSON")});
    c.creatable();
})

ZVLinxo2ImportDataProvider::ZVLinxo2ImportDataProvider() = default;

ZVLinxo2ImportDataProvider::~ZVLinxo2ImportDataProvider()
{
    // A request may still be running here. Its completion holds only a weak pointer to the
    // provider, so an answer that comes anyway is ignored.
    if (connection_)
        connection_->cancel();
}

QString ZVLinxo2ImportDataProvider::providerDescription() const
{
    return QBLocalizedString(QStringLiteral("Download"));
}

ZVUser* ZVLinxo2ImportDataProvider::serviceUser()
{
    // The result can be null when nobody is signed in and no user was set;
    // getDataWithCompletionHandler checks for that before the first request.
    return injectedUser ? injectedUser : ZVUser::currentUser();
}

void ZVLinxo2ImportDataProvider::setServiceUser(ZVUser* user)
{
    injectedUser = user;
}

// Stored values

void ZVLinxo2ImportDataProvider::setAccountInfos(const ZVLinxoAccountInfos& infos)
{
    setStoredValue<&L::setAccountInfos>(accountInfos_, infos);
}

void ZVLinxo2ImportDataProvider::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVImportDataProvider::takeValuesFrom(source);
    // The list itself: a download's in-place changes reach the original.
    if (const auto* other = dynamic_cast<const ZVLinxo2ImportDataProvider*>(&source))
        accountInfos_ = other->accountInfos_;
}

void ZVLinxo2ImportDataProvider::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVImportDataProvider::encodeWithCoder(coder);
    accountInfos_.encodeWithCoder(coder);
}

void ZVLinxo2ImportDataProvider::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVImportDataProvider::initWithCoder(coder);
    accountInfos_.initWithCoder(coder);
}

// Plug-in

QList<const QBClass*> ZVLinxo2ImportDataProvider::allowedPluginClasses() const
{
    return {&ZVJSONImportPlugin::staticClass()};
}

void ZVLinxo2ImportDataProvider::createPlugin()
{
    // The base class has to create the plug-in first, because plugin() is configured right after.
    ZVImportDataProvider::createPlugin();
    configurePlugin(plugin(), true);
}

QList<ZVTransaction*> ZVLinxo2ImportDataProvider::createTransactionsInDatabaseManager(QBDatabaseManager* manager)
{
    // This must come before the base call, which makes transactions from what is left. In any
    // other status nothing is dropped.
    if (status() == UnmappedValuesChecked)
        dropInitialBalancesOfFilledAccounts(*this);
    return ZVImportDataProvider::createTransactionsInDatabaseManager(manager);
}

// Download

ZVLinxo2ImportDataProvider::ConnectionBlock ZVLinxo2ImportDataProvider::connectionBlock()
{
    // The block is handed to each request of the chain and records its connection, so connection_
    // follows the latest one reported. It can outlive the provider, hence the weak pointer.
    QBWeakPointer<ZVLinxo2ImportDataProvider> weak(this);
    return [weak](QBURLConnection* connection) {
        if (ZVLinxo2ImportDataProvider* self = weak.get())
            self->setConnection(connection);
    };
}

void ZVLinxo2ImportDataProvider::logCall(const QString& service)
{
    // Log lines are HTML, so the service name is escaped before it is filled in.
    appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("CallingService")), {QB::stringForEmbeddingInHTML(service)}));
}

void ZVLinxo2ImportDataProvider::getDataWithCompletionHandler(const DataHandler& handler)
{
    // Only an idle provider starts a download; in every other status the base class decides what
    // the call does.
    if (status() != Idle) {
        ZVImportDataProvider::getDataWithCompletionHandler(handler);
        return;
    }
    ZVUser* user = serviceUser();
    // The status leaves Idle before the request is sent, so a second call made meanwhile goes to
    // the base class and starts no second download.
    setStatus(GettingData);
    appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("SendingRequestTo")), {QStringLiteral("Quillbeck")}));
    logCall(QStringLiteral("accounts"));
    if (!user) {
        fail(QBLocalizedString(QStringLiteral("ConnectionFailed")), handler);
        return;
    }
    const ConnectionBlock block = connectionBlock();
    QBWeakPointer<ZVLinxo2ImportDataProvider> weak(this);
    user->getLinxoAccounts(
        [weak, handler, block](const std::optional<ZVLinxoAccountInfoList>& fetched, const QString& error) {
            ZVLinxo2ImportDataProvider* self = weak.get();
            if (!self)
                return;
            // An error is recognised by a non-null string, so an empty but non-null text also
            // fails. No list and no error gives the general message.
            if (!error.isNull() || !fetched) {
                self->fail(error.isNull() ? QBLocalizedString(QStringLiteral("ConnectionFailed")) : error, handler);
                return;
            }
            self->fetchCategories(self->chosenAmong(*fetched), handler, block);
        },
        block);
}

// Matches by account ID alone and returns the fetched records, in the order of the answer, not the
// stored ones. With 7 and 9 chosen and 5 and 7 fetched, only 7 is kept; the absent 9 is skipped
// without an error. An empty choice restricts nothing, just like an absent one.
ZVLinxoAccountInfoList ZVLinxo2ImportDataProvider::chosenAmong(const ZVLinxoAccountInfoList& fetched) const
{
    if (!accountInfos() || accountInfos()->isEmpty())
        return fetched;
    QSet<qint64> chosen;
    for (const auto& info : *accountInfos())
        chosen.insert(info->ID());
    ZVLinxoAccountInfoList kept;
    for (const auto& info : fetched) {
        if (chosen.contains(info->ID()))
            kept.append(info);
    }
    return kept;
}

void ZVLinxo2ImportDataProvider::fetchCategories(const ZVLinxoAccountInfoList& accounts, const DataHandler& handler,
                                                 const ConnectionBlock& block)
{
    logCall(QStringLiteral("categories"));
    QBWeakPointer<ZVLinxo2ImportDataProvider> weak(this);
    serviceUser()->getLinxoCategories(
        [weak, accounts, handler, block](const QVariantMap& categories, const QString& error) {
            ZVLinxo2ImportDataProvider* self = weak.get();
            if (!self)
                return;
            if (!error.isNull()) {
                self->fail(error, handler);
                return;
            }
            // The accounts and categories are captured by value, since this method has returned
            // long before the answers arrive.
            self->loadTransactionsForAccounts(
                accounts, categories,
                [weak, handler](const QVariantList& document, const QString& failure) {
                    ZVLinxo2ImportDataProvider* provider = weak.get();
                    if (!provider)
                        return;
                    if (!failure.isNull()) {
                        provider->fail(failure, handler);
                        return;
                    }
                    const std::optional<QByteArray> bytes = QBJSONSerialization::dataWithJSONObject(document);
                    if (!bytes) {
                        provider->fail(QBLocalizedString(QStringLiteral("ConnectionFailed")), handler);
                        return;
                    }
                    // The data is set before the status, so whoever reacts to DataReceived already
                    // finds the document.
                    provider->setData(*bytes);
                    provider->setStatus(DataReceived);
                    if (handler)
                        handler(provider);
                },
                block);
        },
        block);
}

// Common end of a failed download. The handler comes last, so it sees the status Failed and a
// complete log.
void ZVLinxo2ImportDataProvider::fail(const QString& error, const DataHandler& handler)
{
    // Only forgets the connection, without cancelling it, so that the destructor does not later
    // cancel a request that is already over.
    connection_ = nullptr;
    setStatus(Failed);
    appendLogLine(QB::stringForEmbeddingInHTML(error));
    if (handler)
        handler(this);
}

void ZVLinxo2ImportDataProvider::loadTransactionsForAccounts(const ZVLinxoAccountInfoList& accounts,
                                                             const QVariantMap& categories,
                                                             const AccountsResultHandler& handler,
                                                             const ConnectionBlock& block)
{
    // An explicit state instead of recursion through the stack: the accounts come one by one.
    struct State {
        ZVLinxoAccountInfoList accounts;
        qsizetype next = 0;
        QVariantList document;
        std::function<void()> step;
    };
    auto state = std::make_shared<State>();
    state->accounts = accounts;
    QBWeakPointer<ZVLinxo2ImportDataProvider> weak(this);
    // The state owns the step, so the step may hold the state only weakly; a strong pointer would
    // form a cycle and neither would ever be freed.
    std::weak_ptr<State> weakState = state;
    state->step = [weak, weakState, categories, handler, block]() {
        auto current = weakState.lock();
        ZVLinxo2ImportDataProvider* self = weak.get();
        if (!current || !self)
            return;
        // Also reached at once when there are no accounts; the handler then gets an empty document
        // and no error.
        if (current->next >= current->accounts.size()) {
            const QVariantList document = current->document;
            handler(document, QString());
            return;
        }
        // The index moves on before the request is sent, so the completion only has to call step
        // again to get the next account.
        const std::shared_ptr<ZVLinxoAccountInfo> account = current->accounts.at(current->next++);
        // The completion captures the state strongly. Once this method has returned, that is what
        // keeps the state alive between two accounts.
        self->loadTransactionsForAccount(
            *account, categories,
            [current, account, handler](const std::optional<QVariantList>& transactions, const QString& error) {
                // The accounts collected so far are discarded: the handler gets an empty list with
                // the error, never a partial document.
                if (!error.isNull()) {
                    handler({}, error);
                    return;
                }
                // An answer with neither transactions nor an error still lists the account, with
                // an empty transaction list.
                QVariantMap object{{QStringLiteral("name"), account->name()},
                                   {QStringLiteral("transactions"), transactions.value_or(QVariantList())}};
                if (!account->number().isEmpty())
                    object.insert(QStringLiteral("number"), account->number());
                current->document.append(object);
                if (current->step)
                    current->step();
            },
            block);
    };
    state->step();
}

void ZVLinxo2ImportDataProvider::loadTransactionsForAccount(const ZVLinxoAccountInfo& account, const QVariantMap& categories,
                                                            const TransactionsResultHandler& handler,
                                                            const ConnectionBlock& block)
{
    // The start date is moved back three days, so a start of 10 March asks from 7 March and
    // overlaps the previous download. Without a start date none is passed on.
    std::optional<QDateTime> from = startDate(lastImportDate(), account.lastDate());
    if (from)
        from = QB::dateByAddingYears(*from, 0, 0, -3);
    logCall(QStringLiteral("accounts/%1/transactions").arg(account.ID()));
    QBWeakPointer<ZVLinxo2ImportDataProvider> weak(this);
    // The completion needs the account after the reference may have gone, so it gets its own
    // record. The dictionary form leaves the balance out, which is why it is set separately;
    // without it the initial balance would be computed from zero.
    auto record = std::make_shared<ZVLinxoAccountInfo>(account.dictionaryRepresentation());
    record->setBalance(account.balance());
    serviceUser()->getLinxoTransactions(
        account, from,
        [weak, record, categories, handler](std::optional<QVariantList> received, const QString& error) {
            ZVLinxo2ImportDataProvider* self = weak.get();
            if (!self)
                return;
            if (!received) {
                handler(std::nullopt, error);
                return;
            }
            // The only reference: each rewritten transaction replaces its original instead of doubling it.
            QVariantList transactions = std::move(*received);
            // Zero and one take the singular text, two or more the plural.
            const QString key = transactions.size() < 2 ? QStringLiteral("TransactionInfo") : QStringLiteral("TransactionsInfo");
            // Logged before the rewriting, which appends the initial balance: 12 received
            // transactions are reported as 12 although the list ends with 13 entries.
            self->appendLogLine(QStringLiteral("==> ")
                                + fillFormat(QBLocalizedString(key), {QString::number(transactions.size())}));
            self->rewrite(transactions, *record, categories);
            handler(transactions, error);
        },
        block);
}

namespace {

// Text is used as it is and a number as its plain decimal text, so that both forms of an id can
// serve as a key. Anything else gives a null string, which callers treat as no id.
QString identifierText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (const std::optional<QBDecimal> number = decimalValue(value))
        return plainText(*number);
    return {};
}

} // namespace

// Changes the list in place and gathers the sum of the amounts and the earliest date on the way,
// both needed for the initial balance at the end. Values that cannot be read as an amount or a
// date stay as received.
void ZVLinxo2ImportDataProvider::rewrite(QVariantList& transactions, const ZVLinxoAccountInfo& account,
                                         const QVariantMap& categories) const
{
    static const QString DateKeys[] = {QStringLiteral("import_date"), QStringLiteral("booking_date"),
                                       QStringLiteral("transaction_date"), QStringLiteral("value_date")};
    const QString idKey = QStringLiteral("id"), amountKey = QStringLiteral("amount"), dateKey = QStringLiteral("date");
    const QString transactionDateKey = QStringLiteral("transaction_date"), valueDateKey = QStringLiteral("value_date");
    const QString typeKey = QStringLiteral("type"), categoryKey = QStringLiteral("category");
    const QString categoryIDKey = QStringLiteral("category_id");
    const ZVImportPlugin* configuration = plugin();
    QBDecimal sum;
    std::optional<QDateTime> earliest, latest;
    for (QVariant& element : transactions) {
        // An entry that is not an object stays in the list untouched and counts toward neither the
        // sum nor the dates.
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap transaction = element.toMap();
        const QString id = identifierText(transaction.value(idKey));
        // The connection becomes part of the id: transaction 815 of connection 42 turns into
        // "Linxo42_815". The same number under two connections therefore stays distinct.
        if (!id.isEmpty())
            transaction.insert(idKey, QStringLiteral("Linxo%1_%2").arg(account.connectionID()).arg(id));
        if (const std::optional<QBDecimal> amount = decimalValue(transaction.value(amountKey))) {
            sum = sum.decimalNumberByAdding(*amount);
            transaction.insert(amountKey, plainText(*amount));
        }
        // The date is compared while it is still a time value, because the insert below replaces
        // it with text in the plug-in's format.
        if (const std::optional<QDateTime> date = epochDate(transaction.value(dateKey))) {
            if (!earliest || *date < *earliest)
                earliest = date;
            if (!latest || *date > *latest)
                latest = date;
            transaction.insert(dateKey, formattedDate(*date, configuration));
        }
        for (const QString& key : DateKeys) {
            if (const std::optional<QDateTime> date = epochDate(transaction.value(key)))
                transaction.insert(key, formattedDate(*date, configuration));
        }
        // Has to follow the formatting above, since it moves finished texts. With date 5 March and
        // transaction_date 3 March, date becomes 3 March, value_date becomes 5 March and
        // transaction_date disappears; a value_date that was received is overwritten. The earliest
        // date still rests on the original date.
        if (transaction.contains(transactionDateKey)) {
            transaction.insert(valueDateKey, transaction.value(dateKey));
            transaction.insert(dateKey, transaction.take(transactionDateKey));
        }
        if (transaction.contains(typeKey)) {
            const QString raw = transaction.value(typeKey).toString();
            const QString typeTextKey = QStringLiteral("Linxo.type.%1").arg(raw);
            const QString localized = QBLocalizedString(typeTextKey);
            // A lookup that returns its own key found no translation, so the service's own word is
            // kept.
            transaction.insert(typeKey, localized == typeTextKey ? raw : localized);
        }
        // The label from the category list replaces any category received, and an unknown id
        // removes it. A transaction without a category_id keeps its category.
        if (transaction.contains(categoryIDKey)) {
            const QVariant label = categories.value(identifierText(transaction.value(categoryIDKey)));
            if (label.isNull())
                transaction.remove(categoryKey);
            else
                transaction.insert(categoryKey, label);
        }
        // The map was a copy, so without this assignment every change above would be lost.
        element = transaction;
    }
    // A missing or unreadable balance counts as zero. The entry is appended after the loop, so it
    // is neither rewritten nor added to the sum.
    const std::optional<QBDecimal> balance = decimalValue(account.balance());
    transactions.append(initialBalance(earliest, balance.value_or(QBDecimal()), sum, configuration));
}
