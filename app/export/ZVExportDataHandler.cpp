/*
 * Takes a list of transactions through an export: it groups them by account, checks for unmapped
 * values, has the plug-in write them into a sink and hands the bytes over. Each step tests the
 * status left by the one before (Created, Checked, Formatted, DataCreated, Handled) and does
 * nothing at another. Checking, writing and handing over are split into begin, work and end, so
 * that the middle part can run on a worker while log and status change only in the outer two. The
 * pointers and flags set by begin carry the run to end and also block a second begin. Subclasses
 * change the destination by overriding the sink and hand-over methods.
 */
#include "export/ZVExportDataHandler.h"

#include <QLocale>

#include <algorithm>
#include <vector>

#include "export/ZVExportLogging.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVExportTextSink.h"
#include "export/ZVExportedTransaction.h"
#include "export/ZVLibraryExport.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransaction.h"

using H = ZVExportDataHandler;
using namespace ZVModelSupport;

// The superclass stays QBDatabaseObject (see ZVConfiguredRunner).
QB_DEFINE_STORED_CLASS(ZVExportDataHandler, QBDatabaseObject, [](QBStoredClassBuilder<ZVExportDataHandler>& c) {
    c.table(QStringLiteral("ZVExportDataHandler"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(1004);
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &H::name, &H::setName)
        .synchronizedAs(QStringLiteral("ExportDataHandler.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("pluginClass"), QBColumnEncoding::Class}, &H::pluginClassName, &H::setPluginClassName)
        .synchronizedAs(QStringLiteral("ExportDataHandler.pluginClass"))
        .archivedAs(QStringLiteral("pluginClass"));
    c.field({QStringLiteral("plugin"), QBColumnEncoding::Reference}, &H::plugin, &H::setPlugin)
        .synchronizedAs(QStringLiteral("ExportDataHandler.plugin"))
        .archivedAs(QStringLiteral("plugin"));
    // Status and log are declared as properties, with no column and no synchronization or archive
    // name, unlike the fields above.
    c.property(QStringLiteral("status"), &H::status, &H::setStatus);
    c.property(QStringLiteral("log"), &H::log, &H::setLog);
    // The type and the list of plug-ins have no setter; both are derived and declared as depending
    // on the plug-in class.
    c.property(QStringLiteral("type"), &H::type).dependsOn({QStringLiteral("pluginClass")});
    c.property(QStringLiteral("availablePlugins"), &H::availablePlugins).dependsOn({QStringLiteral("pluginClass")});
    c.creatable();
})

ZVExportDataHandler::ZVExportDataHandler()
    : ZVConfiguredRunner(QStringLiteral("NewExportDataHandler"), QStringLiteral("ExportDataHandler"))
{
}

// The configuration holds its handlers weakly: nothing to undo here (the
// manager may already have destroyed it).
ZVExportDataHandler::~ZVExportDataHandler() = default;

ZVExportPlugin* ZVExportDataHandler::plugin() const
{
    // The cast is unchecked. It relies on the configured plug-in being of an export class, which
    // is what pluginClassChoices offers.
    return static_cast<ZVExportPlugin*>(configuredPlugin());
}

void ZVExportDataHandler::setPlugin(ZVExportPlugin* plugin)
{
    setConfiguredPlugin(plugin);
}

QList<const QBClass*> ZVExportDataHandler::allowedPluginClasses()
{
    // With no plug-ins registered for the type the result is an empty list.
    return QBPluginsManager::sharedManager().pluginsOfType(ZVExportPlugin::staticClass()).value_or(QList<const QBClass*>{});
}

ZVConfiguredPluginsList* ZVExportDataHandler::pluginsList() const
{
    // Null without a library or without a plug-in class, so callers need to allow for having no
    // list.
    ZVLibrary* owner = library(databaseManager());
    return owner && pluginClass() ? ZVLibraryExport::of(owner).exportPluginsList(*pluginClass()) : nullptr;
}

const QLoggingCategory& ZVExportDataHandler::logCategory() const
{
    return lcZVExport();
}

QList<ZVExportPlugin*> ZVExportDataHandler::availablePlugins() const
{
    QList<ZVExportPlugin*> plugins;
    for (ZVConfiguredPlugin* plugin : availableConfiguredPlugins())
        plugins.append(static_cast<ZVExportPlugin*>(plugin));
    return plugins;
}

void ZVExportDataHandler::createPlugin()
{
    createConfiguredPlugin();
}

// The transactions lie scattered in memory: a pass reading a field of each fetches one a few
// ahead, so that the pass after it finds it too.
static void prefetchTransactionAhead(const QList<ZVAbstractTransaction*>& transactions, qsizetype index)
{
    // At index 0 this fetches entry 8. For the last eight entries there is nothing ahead, and null
    // entries are passed over.
    constexpr qsizetype Ahead = 8;
    if (index + Ahead < transactions.size() && transactions.at(index + Ahead))
        ZVExportedAccount::prefetchTransaction(transactions.at(index + Ahead));
}

// The counterpart in the handler's own manager of a transaction of another (the document's,
// for a handler of the export's scratch copy): the writer may then run on a worker without
// reading the document's objects.
static ZVAbstractTransaction* ownTransaction(ZVAbstractTransaction* transaction, QBDatabaseManager* manager)
{
    // Without a manager there is nothing to look up in, and the transaction is used as it is.
    if (!manager || !transaction || transaction->databaseManager() == manager)
        return transaction;
    return manager->objectWithID<ZVAbstractTransaction>(transaction->ID());
}

// Works in three loops: number and count the accounts, make one record per account with its exact
// room, then deal out the positions. For transactions of accounts A, B, A the numbers are 0, 1, 0
// and the counts 2 and 1.
void ZVExportDataHandler::createAccountsFromTransations(const QList<ZVAbstractTransaction*>& given)
{
    QBDatabaseManager* manager = databaseManager();
    // The given list itself while every transaction is the manager's own, which is the rule;
    // a list of the counterparts from the first that is not. One pass reads each transaction.
    QList<ZVAbstractTransaction*> own;
    bool foreign = false;
    // Each transaction's account numbered in order of first appearance, with one look-up, and the
    // accounts counted, so that each account's positions take exactly their room.
    QHash<const ZVAbstractAccount*, qsizetype> numbers;
    QList<ZVAbstractAccount*> owners;
    QList<qsizetype> counts;
    // -1 marks an entry with no transaction. It joins no account but keeps its place in the list,
    // so positions stay aligned between the loops.
    std::vector<qsizetype> numberOf(size_t(given.size()), -1);
    for (qsizetype i = 0; i < given.size(); ++i) {
        prefetchTransactionAhead(given, i);
        ZVAbstractTransaction* const transaction = ownTransaction(given.at(i), manager);
        if (!foreign && transaction != given.at(i)) {
            // At the first difference the entries before it are copied over. If the third of five
            // differs, two are copied and the other three are appended one by one, nulls included.
            own = given.first(i);
            own.reserve(given.size());
            foreign = true;
        }
        if (foreign)
            own.append(transaction);
        if (!transaction)
            continue;
        ZVAbstractAccount* account = transaction->account();
        auto found = numbers.constFind(account);
        if (found == numbers.cend()) {
            // The number is the size of owners before the append, so the insertion has to come
            // first. A null account is a key like any other and gets a group of its own.
            found = numbers.insert(account, owners.size());
            owners.append(account);
            counts.append(0);
        }
        ++counts[found.value()];
        numberOf[size_t(i)] = found.value();
    }
    // QList shares its data, so taking the given list here copies no elements.
    const QList<ZVAbstractTransaction*> transactions = foreign ? std::move(own) : given;
    ZVExportedAccountList accounts;
    accounts.reserve(owners.size());
    for (qsizetype number = 0; number < owners.size(); ++number) {
        auto made = std::make_shared<ZVExportedAccount>();
        made->setAccount(owners[number]);
        made->reserveTransactions(counts[number]);
        accounts.append(std::move(made));
    }
    for (qsizetype i = 0; i < transactions.size(); ++i) {
        // A position in the shared list: the records are made as the writer reads them.
        if (numberOf[size_t(i)] >= 0)
            accounts[numberOf[size_t(i)]]->addTransactionAt(transactions, i);
    }
    // Replaces the former grouping as a whole, so a repeated call does not add to it. The check
    // and the writer read this list, possibly on a worker; do not call this between their begin
    // and end.
    accounts_ = std::move(accounts);
}

// Log

void ZVExportDataHandler::fail(const QString& key, const QString& detail)
{
    // The status changes first, so whoever is told of the new log line already finds Failed. The
    // detail is escaped because the log is HTML.
    setStatus(Failed);
    QString text = QBLocalizedString(key);
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + QB::stringForEmbeddingInHTML(detail);
    appendLogLine(text);
}

// Steps

void ZVExportDataHandler::checkUnmappedValues()
{
    if (!beginCheckingUnmappedValues())
        return;
    collectUnmappedValues();
    endCheckingUnmappedValues();
}

bool ZVExportDataHandler::beginCheckingUnmappedValues()
{
    // A checker that is set means a check is under way, and a second begin is refused.
    if (status() != Created || checker_)
        return false;
    appendLogBlock(QStringLiteral("CheckingUnmappedValues"));
    // The plug-in is held for the whole step, so that the end reports on the one that was checked
    // even if the handler's plug-in is changed meanwhile.
    checker_ = plugin();
    if (checker_)
        return true;
    // Without a plug-in there is nothing to check and the step is complete at once. False
    // therefore does not mean failure here.
    setStatus(Checked);
    return false;
}

void ZVExportDataHandler::collectUnmappedValues(ZVExportProgress* progress)
{
    if (checker_)
        checker_->collectUnmappedValues(accounts_, progress);
}

void ZVExportDataHandler::endCheckingUnmappedValues(bool cancelled)
{
    // Cleared before anything else, also on cancelling. The status is then still Created and the
    // check can begin again.
    ZVExportPlugin* checked = std::exchange(checker_, nullptr);
    if (!checked || cancelled)
        return;
    // Announced here and not while collecting, which may happen on another thread.
    checked->unmappedValuesDidChange();
    for (const QString& field : checked->skippedFields())
        appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("SkippedExportField")), {QB::stringForEmbeddingInHTML(field)}));
    setStatus(Checked);
}

void ZVExportDataHandler::formatTransactions()
{
    if (status() != Checked)
        return;
    appendLogBlock(QStringLiteral("FormattingTransactions"));
    // The step does no formatting; it only moves the status to the one beginCreatingData asks for.
    setStatus(Formatted);
}

bool ZVExportDataHandler::logWriting(const ZVExportTextSink& sink, bool written)
{
    // The text is logged before success is looked at, so a failed run still shows what was written
    // up to then.
    appendLogLine(QB::stringForEmbeddingInHTML(sink.text()));
    if (plugin()) {
        for (const QString& note : plugin()->writerNotes())
            appendLogLine(QB::stringForEmbeddingInHTML(note));
    }
    // When the log holds only part of the text, the full character and byte counts are added.
    if (sink.isTextTruncated())
        appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("ExportedTextSize")),
                                 {QLocale::c().toString(sink.characterCount()), QLocale::c().toString(sink.byteCount())}));
    if (written)
        return true;
    // A detail is given only if the sink itself failed. If there was no writer, for example, the
    // general message stands alone.
    fail(QStringLiteral("ErrorCreatingData"), sink.hasFailed() ? sink.error().message() : QString());
    return false;
}

std::unique_ptr<ZVExportTextSink> ZVExportDataHandler::openSink()
{
    // The plug-in decides the encoding; without one it is UTF-8.
    return std::make_unique<ZVExportTextSink>(plugin() ? plugin()->effectiveEncoding() : QBStringEncoding::UTF8StringEncoding());
}

void ZVExportDataHandler::keepCreatedData(ZVExportTextSink& sink)
{
    // The sink is destroyed when endCreatingData returns, so the bytes have to be taken out now.
    data_ = sink.data();
}

qint64 ZVExportDataHandler::transactionsCount() const
{
    qint64 count = 0;
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts_)
        count += account->transactionsCount();
    return count;
}

void ZVExportDataHandler::createData()
{
    if (!beginCreatingData())
        return;
    writeData();
    endCreatingData();
}

bool ZVExportDataHandler::beginCreatingData()
{
    // An open sink doubles as the sign that writing is under way.
    if (status() != Formatted || sink_)
        return false;
    appendLogBlock(QStringLiteral("CreatingData"));
    sink_ = openSink();
    writer_ = plugin();
    // Reset for each run: if writeData is never reached, the end sees false and reports a failure
    // instead of the previous run's success.
    written_ = false;
    return bool(sink_);
}

void ZVExportDataHandler::writeData(ZVExportProgress* progress)
{
    // Without a writer the result is false, which endCreatingData turns into a logged failure.
    if (sink_)
        written_ = writer_ && writer_->writeAccountsFormattingOnDemand(accounts_, *sink_, progress);
}

void ZVExportDataHandler::endCreatingData(bool cancelled)
{
    // Taking the sink out first makes isCreatingData false before any log or status change is
    // announced. The local keeps it alive until the outcome is settled.
    const std::unique_ptr<ZVExportTextSink> sink = std::move(sink_);
    writer_ = nullptr;
    if (!sink)
        return;
    if (cancelled) {
        // The status is still Formatted, so the data can be created again after a cancelled run.
        discardCreatedData(false);
        return;
    }
    if (!logWriting(*sink, written_)) {
        discardCreatedData(true);
        return;
    }
    // The data is kept before the status changes, so observers of DataCreated find it in place.
    keepCreatedData(*sink);
    setStatus(DataCreated);
}

void ZVExportDataHandler::handleDataWithCompletionHandler(const std::function<void(ZVExportDataHandler*)>& completion)
{
    if (!beginHandlingData())
        return;
    handOverData();
    endHandlingData();
    // Called after the end part, so the completion sees the final status, whether Handled or
    // Failed.
    if (completion)
        completion(this);
}

bool ZVExportDataHandler::beginHandlingData()
{
    if (status() != DataCreated || handingOver_)
        return false;
    handingOver_ = true;
    return true;
}

void ZVExportDataHandler::endHandlingData()
{
    // The status is tested again because the hand-over may have ended in a failure; Failed is then
    // kept and not overwritten by Handled. Without a matching begin nothing happens.
    if (std::exchange(handingOver_, false) && status() == DataCreated)
        setStatus(Handled);
}

// Store hooks

void ZVExportDataHandler::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* handler = dynamic_cast<const ZVExportDataHandler*>(&source);
    // A source of another class has no name to give, and an import is left to the base. Only the
    // name is added here; accounts, data, log and status are not touched.
    if (!handler || isBeingImported())
        return;
    // A copy keeps the name as it stands.
    LoadingScope raw(this);
    setName(handler->name());
}
