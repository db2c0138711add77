/*
 * Drives export data handlers through the four steps of a run (check, format, create data, hand
 * over) and looks at status, log and produced bytes after them. A step acts only at the status its
 * predecessor left, so the tests call them in order, out of order or half-way to see what stays
 * untouched. The handler that keeps its bytes in memory and the one that writes to a URL are both
 * covered, the latter against real files in the fixture's folder. Database, account and folder
 * come from the shared test support, and a counter records how often the completion is called.
 */
#include "ZVExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "accounts/ZVAccount.h"
#include "export/ZVLibraryExport.h"
#include "export/ZVURLExportDataHandler.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVExportDataHandlerTest : public ZVExportTest {
protected:
    // A null plugin is not passed on, so such a handler stays exactly as its creation left it,
    // which is what the tests of the defaults need.
    template <class T = ZVExportDataHandler>
    T* newHandler(ZVExportPlugin* plugin = nullptr)
    {
        auto* handler = QBDatabaseObject::create<T>(manager.get());
        if (plugin)
            handler->setPlugin(plugin);
        return handler;
    }

    // Braced lists are evaluated left to right, so Rent is booked before Salary and also comes
    // first in the returned list.
    QList<ZVAbstractTransaction*> bookTwo()
    {
        return {book(current, "Rent", "-700"), book(current, "Salary", "2000.5")};
    }

    // Steps 1 to 4; the completion's calls are counted.
    void run(ZVExportDataHandler* handler)
    {
        // Nothing is checked between the steps: after a failure the later calls find a status that
        // is not theirs and do nothing, so callers look at the status at the end.
        handler->checkUnmappedValues();
        handler->formatTransactions();
        handler->createData();
        handler->handleDataWithCompletionHandler([this](ZVExportDataHandler*) { ++completions; });
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    // The marker keeps a file that is absent or cannot be opened apart from one that is empty.
    QByteArray contents(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // WriteOnly truncates, so a second call with the same name resets the file to exactly these
    // bytes.
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Directories are left out, so counts made from this list concern files alone.
    QStringList folderEntries() const { return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    int completions = 0;
};

// Expected log lines are looked up by key, so the comparisons hold whatever the wording of the
// localized text is.
QString line(const char* key)
{
    return QBLocalizedString(QLatin1String(key));
}

TEST_F(ZVExportDataHandlerTest, ANewHandlerHasItsDefaultsAndAConfigurationBringsItsClass)
{
    auto* handler = newHandler();
    EXPECT_EQ(handler->name(), line("NewExportDataHandler"));
    ASSERT_FALSE(ZVExportDataHandler::allowedPluginClasses().isEmpty());
    EXPECT_EQ(handler->pluginClass(), ZVExportDataHandler::allowedPluginClasses().first());
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Created);
    EXPECT_TRUE(handler->log().isEmpty());
    // An empty name is not stored as a blank: the getter goes back to the default name.
    handler->setName({});
    EXPECT_EQ(handler->name(), line("NewExportDataHandler"));
    handler->setPluginClass(&ZVChoiceTestExportPlugin::staticClass());
    // Null resets the choice, so a handler always answers with a class here, namely the first
    // allowed one.
    handler->setPluginClass(nullptr);
    EXPECT_EQ(handler->pluginClass(), ZVExportDataHandler::allowedPluginClasses().first());

    ZVTestExportPlugin* first = listedPlugin("B");
    auto* second = newPlugin<ZVChoiceTestExportPlugin>();
    step([&] { handler->setPlugin(first); });
    QStringList announced;
    std::vector<QBObservation> tokens;
    // The callback captures the key by value because the loop variable is gone by the time the
    // change below triggers it.
    for (const char* key : {"type", "availablePlugins"})
        tokens.push_back(handler->observe(QLatin1String(key), [&announced, key](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            announced.append(QLatin1String(key));
        }));
    step([&] { handler->setPlugin(second); });
    EXPECT_EQ(handler->pluginClass(), &ZVChoiceTestExportPlugin::staticClass());
    // Order and repetition of the two announcements are left open; what counts is that both depend
    // on the configuration and are announced when it changes.
    EXPECT_TRUE(announced.contains("type") && announced.contains("availablePlugins")) << announced.join(",").toStdString();
    // The handler's own part comes before the separator and is empty for the base class. The URL
    // handler fills it, giving "URL - CSV" further down.
    EXPECT_EQ(handler->type(), QStringLiteral(" - CHOICE"));
    EXPECT_FALSE(first->dataHandlers().contains(handler));
    EXPECT_TRUE(second->dataHandlers().contains(handler));
    // Undo takes back just the last step, so the handler returns to the first configuration, and
    // the lists on both sides of the relation must follow.
    undo();
    EXPECT_TRUE(first->dataHandlers().contains(handler));
    EXPECT_FALSE(second->dataHandlers().contains(handler));
    // Without a configuration the handler still has a class, and not the choice class that was
    // undone. That class decides which configurations are available below and what createPlugin
    // makes.
    step([&] { handler->setPlugin(nullptr); });
    EXPECT_EQ(handler->pluginClass(), &ZVTestExportPlugin::staticClass());
    EXPECT_EQ(newHandler<ZVURLExportDataHandler>()->type(), line("URL") + QStringLiteral(" - CSV"));

    listedPlugin("a");
    listedPlugin("C");
    QStringList names;
    for (const ZVExportPlugin* plugin : handler->availablePlugins())
        names.append(plugin->name());
    // Sorting ignores case: by character code "B" and "C" would come before "a". The order of
    // creation was B, a, C, and the choice configuration is missing because it is of another
    // class.
    EXPECT_EQ(names, QStringList({"a", "B", "C"}));
    handler->createPlugin();
    ASSERT_TRUE(handler->plugin());
    EXPECT_EQ(&handler->plugin()->objectClass(), &ZVTestExportPlugin::staticClass());
}

TEST_F(ZVExportDataHandlerTest, TransactionsAreGroupedByAccountInOrderOfFirstAppearance)
{
    ZVAccount* savings = addAccount("Savings");
    ZVTransaction* a1 = book(current, "a1", "1");
    ZVTransaction* s1 = book(savings, "s1", "1");
    ZVTransaction* a2 = book(current, "a2", "1");
    ZVTransaction* s2 = book(savings, "s2", "1");
    auto* handler = newHandler();
    // Savings comes first because s1 leads the list. Within an account the given order is kept,
    // not the order of booking, so a2 stays ahead of a1 and the flattened result is s1, s2, a2,
    // a1.
    handler->createAccountsFromTransations({s1, a2, a1, s2});
    ASSERT_EQ(handler->accounts().size(), 2);
    EXPECT_EQ(handler->accounts()[0]->account(), savings);
    EXPECT_EQ(handler->accounts()[1]->account(), current);
    QList<ZVAbstractTransaction*> order;
    for (const auto& account : handler->accounts())
        for (const auto& record : account->transactions()) {
            order.append(record->transaction());
            EXPECT_EQ(record->account(), account.get());
        }
    EXPECT_EQ(order, QList<ZVAbstractTransaction*>({s1, s2, a2, a1}));
    // A new call replaces the earlier grouping instead of adding to it, so an empty list clears
    // the accounts.
    handler->createAccountsFromTransations({});
    EXPECT_TRUE(handler->accounts().isEmpty());
}

TEST_F(ZVExportDataHandlerTest, EachStepActsAtItsOwnStatusAndLogsItsLine)
{
    ZVTestExportPlugin* plugin = listedPlugin();
    auto* handler = newHandler(plugin);
    handler->createAccountsFromTransations(bookTwo());
    // Steps 3, 2 and 4 are called while the status is still Created. Each is ignored silently: no
    // status change, no log line, no completion.
    handler->createData();
    handler->formatTransactions();
    handler->handleDataWithCompletionHandler([this](ZVExportDataHandler*) { ++completions; });
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Created);
    EXPECT_TRUE(handler->log().isEmpty());
    EXPECT_EQ(completions, 0);

    run(handler);
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Handled);
    EXPECT_EQ(completions, 1);
    // The run's formatted maps are not kept.
    EXPECT_TRUE(handler->accounts()[0]->transactions()[0]->values().isEmpty());
    // Since the run dropped its formatted values, they have to be made again before the plugin can
    // be asked for the text to compare with.
    plugin->formatTransactions(handler->accounts());
    const std::optional<QString> text = plugin->textForAccounts(handler->accounts());
    ASSERT_TRUE(text);
    EXPECT_EQ(handler->data(), text->toUtf8());
    EXPECT_TRUE(text->startsWith(QStringLiteral("# Current\n")));
    // The log is HTML, so the exported text appears in it escaped. Handing over adds no line for
    // this handler, which keeps its bytes in memory.
    EXPECT_EQ(handler->log(), line("CheckingUnmappedValues") + "<br><br>" + line("FormattingTransactions") + "<br><br>"
                                  + line("CreatingData") + "<br>" + QB::stringForEmbeddingInHTML(*text) + "<br>");
    EXPECT_TRUE(text->contains(QStringLiteral(";Rent;;-700;;;;")));
    // At Handled no step applies any more, so a second run changes nothing and the completion
    // count stays at 1.
    run(handler);
    EXPECT_EQ(completions, 1);
}

TEST_F(ZVExportDataHandlerTest, FailuresEndTheRunAtMinusOne)
{
    struct Case {
        const char* what;
        bool withPlugin;
        const QBStringEncoding* encoding;
        // Either a localization key or literal text; the check below accepts a match on one or the
        // other.
        const char* logged;
    };
    const Case cases[] = {
        {"no configuration", false, nullptr, "ErrorCreatingData"},
        {"unrepresentable text", true, QBStringEncoding::ASCIIStringEncoding(), "U+00E9"},
    };
    // The "é" is U+00E9, which ASCII cannot represent. The first case never gets that far, as it
    // has no configuration to format with.
    book(current, "Café", "-3");
    for (const Case& c : cases) {
        ZVTestExportPlugin* plugin = c.withPlugin ? listedPlugin() : nullptr;
        if (plugin)
            plugin->setEncoding(c.encoding);
        auto* handler = newHandler(plugin);
        handler->setPlugin(plugin);
        handler->createAccountsFromTransations(transactionsOf(current));
        run(handler);
        EXPECT_EQ(handler->status(), ZVExportDataHandler::Failed) << c.what;
        EXPECT_TRUE(handler->log().contains(QLatin1String(c.logged)) || handler->log().contains(line(c.logged)))
            << c.what << ": " << handler->log().toStdString();
        // Both runs fail before step 4, so its call finds the wrong status and the completion is
        // not reached.
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(ZVExportDataHandlerTest, TheLogShowsTheBeginningOfALargeExportAndItsSize)
{
    // The names alone come to 124,890 characters: 39 each for the ten one-digit numbers, up to 42
    // for the 2,000 four-digit ones.
    for (int i = 0; i < 3000; ++i)
        book(current, QStringLiteral("Transaction <%1> with a rather long name").arg(i), "-1.5");
    auto* handler = newHandler(listedPlugin());
    handler->createAccountsFromTransations(transactionsOf(current));
    run(handler);
    ASSERT_EQ(handler->status(), ZVExportDataHandler::Handled);
    EXPECT_GT(handler->data().size(), ZVExportTextSink::LogTextLimit);
    // Escaping lengthens the shown part, as each "<" becomes the four characters "&lt;", and the
    // step lines are added to it; twice the limit leaves room for both.
    EXPECT_LT(handler->log().size(), 2 * ZVExportTextSink::LogTextLimit);
    EXPECT_TRUE(handler->log().contains(QStringLiteral("Transaction &lt;")));
    // No name's "<" comes through raw; the log's own "<br>" may follow a cut name.
    EXPECT_FALSE(handler->log().contains(QRegularExpression(QStringLiteral("<\\d"))));
    // The size given is that of the whole export, not of the part shown.
    EXPECT_TRUE(handler->log().contains(QString::number(handler->data().size()) + QStringLiteral(" bytes")));
}

TEST_F(ZVExportDataHandlerTest, AStoredHandlerComesBackWithoutItsRunState)
{
    ZVTestExportPlugin* plugin = listedPlugin();
    auto* handler = newHandler<ZVURLExportDataHandler>(plugin);
    auto* orphan = newHandler<ZVURLExportDataHandler>(listedPlugin("Gone"));
    handler->setName("out.test");
    handler->setDataURL(QUrl::fromLocalFile(path("out.test")));
    handler->createAccountsFromTransations(bookTwo());
    // Moves the handler past Created and puts a line in its log, so that there is run state for
    // the reload to drop.
    handler->checkUnmappedValues();
    // After reopening, the objects are fetched again by ID, so the IDs are taken while these
    // pointers are still usable.
    const QString ID = handler->ID();
    const QString orphanID = orphan->ID();
    const QString pluginID = plugin->ID();
    const QString currentID = current->ID();
    ZVExportPlugin* gone = orphan->plugin();
    // The configuration is taken out of its list, deleted and detached from the handler, and then
    // everything is saved, so the row exists when the direct update below changes it.
    ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass())->removePlugins({gone});
    gone->deleteObject(false);
    orphan->setPlugin(nullptr);
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges()));
    // Writes a reference that no stored object answers to, going past the object layer. Loading
    // such a row must give a handler without a configuration instead of failing.
    auto update = manager->prepareQuery(QStringLiteral("UPDATE ZVExportDataHandler SET plugin = 'missing' WHERE ID = :ID"));
    update->setString(orphanID, QStringLiteral("ID"));
    ASSERT_TRUE(manager->executeUpdate(update));
    saveAndReopen();

    auto* reloaded = manager->objectWithID<ZVURLExportDataHandler>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->name(), QStringLiteral("out.test"));
    EXPECT_EQ(reloaded->pluginClass(), &ZVTestExportPlugin::staticClass());
    ASSERT_TRUE(reloaded->plugin());
    EXPECT_EQ(reloaded->plugin()->ID(), pluginID);
    EXPECT_TRUE(reloaded->plugin()->dataHandlers().contains(reloaded));
    EXPECT_EQ(reloaded->dataURL(), QUrl::fromLocalFile(path("out.test")));
    EXPECT_EQ(reloaded->status(), ZVExportDataHandler::Created);
    EXPECT_TRUE(reloaded->log().isEmpty());
    // The URL itself is restored, but the fact that it was chosen belongs to the run and is not.
    EXPECT_FALSE(reloaded->isDataURLChosen());
    auto* reloadedOrphan = manager->objectWithID<ZVURLExportDataHandler>(orphanID);
    ASSERT_TRUE(reloadedOrphan);
    EXPECT_EQ(reloadedOrphan->plugin(), nullptr);

    // A URL that came with the row is written only once chosen again.
    current = manager->objectWithID<ZVAccount>(currentID);
    reloaded->createAccountsFromTransations(transactionsOf(current));
    run(reloaded);
    EXPECT_EQ(reloaded->status(), ZVExportDataHandler::Failed);
    EXPECT_TRUE(reloaded->log().contains(line("ChooseExportFile")));
    EXPECT_EQ(contents("out.test"), QByteArray("<missing>"));
}

TEST_F(ZVExportDataHandlerTest, TheFileIsReplacedOnlyWhenTheWholeRunSucceeds)
{
    writeFile("out.test", "old contents");
    auto* handler = newHandler<ZVURLExportDataHandler>(listedPlugin());
    handler->setDataURL(QUrl::fromLocalFile(path("out.test")));
    handler->createAccountsFromTransations(bookTwo());
    handler->checkUnmappedValues();
    handler->formatTransactions();
    handler->createData();
    ASSERT_EQ(handler->status(), ZVExportDataHandler::DataCreated);
    // Up to this point the output is held in a pending file; the destination changes only in step
    // 4.
    EXPECT_EQ(contents("out.test"), QByteArray("old contents"));
    handler->handleDataWithCompletionHandler([this](ZVExportDataHandler*) { ++completions; });
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Handled);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(contents("out.test").startsWith("# Current\n"));
    // This handler's bytes went to the file, so unlike the in-memory handler it has none to
    // return.
    EXPECT_TRUE(handler->data().isEmpty());
    // The filter matches part of a name, so a leftover temporary file whose name contains
    // "out.test" would raise the count above 1.
    EXPECT_EQ(folderEntries().filter("out.test").size(), 1);

    // A run that fails half-way leaves the file as it was, and no temporary file.
    writeFile("out.test", "old contents");
    // The account also holds Rent and Salary, which ASCII can represent, so the failure comes from
    // this one name.
    book(current, "Café", "-1");
    auto* failing = newHandler<ZVURLExportDataHandler>(listedPlugin());
    failing->plugin()->setEncoding(QBStringEncoding::ASCIIStringEncoding());
    failing->setDataURL(QUrl::fromLocalFile(path("out.test")));
    failing->createAccountsFromTransations(transactionsOf(current));
    run(failing);
    EXPECT_EQ(failing->status(), ZVExportDataHandler::Failed);
    EXPECT_TRUE(failing->log().contains(line("ErrorWritingData")));
    EXPECT_EQ(contents("out.test"), QByteArray("old contents"));
    EXPECT_EQ(folderEntries().filter("out.test").size(), 1) << folderEntries().join(",").toStdString();

    // A run that stops before step 4 leaves nothing behind either.
    auto* stopped = newHandler<ZVURLExportDataHandler>(listedPlugin());
    stopped->setDataURL(QUrl::fromLocalFile(path("stopped.test")));
    stopped->createAccountsFromTransations(bookTwo());
    stopped->checkUnmappedValues();
    stopped->formatTransactions();
    stopped->createData();
    stopped->discardPendingFile();
    EXPECT_TRUE(folderEntries().filter("stopped").isEmpty());
}

TEST_F(ZVExportDataHandlerTest, TheCommitRunsOnAnotherThreadAndOneNeverRunLeavesTheFile)
{
    // Stops at DataCreated, with the output complete but not yet in place, so that each case can
    // take step 4 apart.
    auto prepared = [this](const QString& name) {
        auto* handler = newHandler<ZVURLExportDataHandler>(listedPlugin());
        handler->setDataURL(QUrl::fromLocalFile(path(name)));
        handler->createAccountsFromTransations(bookTwo());
        handler->checkUnmappedValues();
        handler->formatTransactions();
        handler->createData();
        return handler;
    };
    writeFile("out.test", "old contents");
    ZVURLExportDataHandler* handler = prepared("out.test");
    ASSERT_TRUE(handler->beginHandlingData());
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Handling);
    // The first call has already claimed the step by moving the status to Handling, so a second
    // one is refused.
    EXPECT_FALSE(handler->beginHandlingData());
    std::unique_ptr<QThread> worker(QThread::create([handler] { handler->handOverData(); }));
    worker->start();
    // Waiting up to a minute also orders the threads: once the worker has finished, the handler
    // can be read here without a race.
    ASSERT_TRUE(worker->wait(60000));
    // The worker does the commit but leaves the status alone; endHandlingData settles it on this
    // thread.
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Handling);
    handler->endHandlingData();
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Handled);
    EXPECT_TRUE(contents("out.test").startsWith("# Current\n"));

    // Stopped before its commit: the old file stays, the data waits as before the step.
    writeFile("out.test", "old contents");
    ZVURLExportDataHandler* stopped = prepared("out.test");
    ASSERT_TRUE(stopped->beginHandlingData());
    // Ending without a hand-over in between returns the handler to DataCreated and keeps its
    // pending output, which is why step 4 can be taken again below.
    stopped->endHandlingData();
    EXPECT_EQ(stopped->status(), ZVExportDataHandler::DataCreated);
    EXPECT_EQ(contents("out.test"), QByteArray("old contents"));
    stopped->handleDataWithCompletionHandler([this](ZVExportDataHandler*) { ++completions; });
    EXPECT_EQ(stopped->status(), ZVExportDataHandler::Handled);
    // The split calls above do not invoke a completion, so the single count comes from the retry.
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(contents("out.test").startsWith("# Current\n"));
    EXPECT_EQ(folderEntries().filter("out.test").size(), 1) << folderEntries().join(",").toStdString();

    // The handler keeping its bytes in memory has nothing to commit.
    auto* memory = newHandler(listedPlugin());
    memory->createAccountsFromTransations(bookTwo());
    run(memory);
    EXPECT_EQ(memory->status(), ZVExportDataHandler::Handled);
    EXPECT_TRUE(memory->data().startsWith("# Current\n"));
}

TEST_F(ZVExportDataHandlerTest, ADestinationThatCannotBeAFileFailsTheRun)
{
    writeFile("plain", "x");
    QDir(folder.path()).mkdir("folder");
    // In order: an existing directory, a path leading through a plain file, a path in a directory
    // that does not exist, a URL that is not local, one without a scheme, and an empty one.
    const QList<QUrl> destinations{
        QUrl::fromLocalFile(path("folder")),
        QUrl::fromLocalFile(path("plain") + "/out.test"),
        QUrl::fromLocalFile(path("missing") + "/out.test"),
        QUrl("https://example.invalid/out.test"),
        QUrl("out.test"),
        QUrl(),
    };
    for (const QUrl& url : destinations) {
        auto* handler = newHandler<ZVURLExportDataHandler>(listedPlugin());
        handler->setDataURL(url);
        handler->createAccountsFromTransations(bookTwo());
        run(handler);
        EXPECT_EQ(handler->status(), ZVExportDataHandler::Failed) << url.toString().toStdString();
        EXPECT_TRUE(handler->log().endsWith(line("ErrorWritingData") + "<br>")) << handler->log().toStdString();
    }
    // The destination is rejected before step 4, so no completion is called for any of the six.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(contents("plain"), QByteArray("x"));
}

TEST_F(ZVExportDataHandlerTest, StatusThreeWithoutAFileIsNotReportedAsWritten)
{
    auto* handler = newHandler<ZVURLExportDataHandler>(listedPlugin());
    // Sets the status directly, skipping the steps that would have prepared a file, so step 4
    // starts with nothing to commit.
    handler->setStatus(ZVExportDataHandler::DataCreated);
    handler->handleDataWithCompletionHandler([this](ZVExportDataHandler*) { ++completions; });
    EXPECT_EQ(handler->status(), ZVExportDataHandler::Failed);
    EXPECT_TRUE(handler->log().contains(line("ErrorWritingData")));
    // Here step 4 itself ran and failed, so the completion is called, in contrast to runs that
    // fail in an earlier step.
    EXPECT_EQ(completions, 1);
}

TEST_F(ZVExportDataHandlerTest, TheWritingLineEscapesTheDestination)
{
    QDir(folder.path()).mkdir("a<b>&c");
    auto* handler = newHandler<ZVURLExportDataHandler>(listedPlugin());
    handler->setDataURL(QUrl::fromLocalFile(path("a<b>&c/out.test")));
    handler->createAccountsFromTransations(bookTwo());
    run(handler);
    ASSERT_EQ(handler->status(), ZVExportDataHandler::Handled) << handler->log().toStdString();
    // The path is inserted into an HTML log, where a raw "<b>" would be taken as a tag.
    EXPECT_TRUE(handler->log().contains(QStringLiteral("a&lt;b&gt;&amp;c/out.test")));
    EXPECT_FALSE(handler->log().contains(QStringLiteral("a<b>")));
}

TEST_F(ZVExportDataHandlerTest, DeletingAHandlerLeavesItsConfiguration)
{
    ZVTestExportPlugin* plugin = listedPlugin();
    auto* handler = newHandler(plugin);
    // Deletion has to clear both ends of the relation, so the configuration keeps no pointer to
    // the deleted handler, yet is not deleted along with it.
    step([&] { handler->deleteObject(); });
    EXPECT_EQ(handler->plugin(), nullptr);
    EXPECT_FALSE(plugin->dataHandlers().contains(handler));
    EXPECT_FALSE(plugin->isDeleted());
}

} // namespace
