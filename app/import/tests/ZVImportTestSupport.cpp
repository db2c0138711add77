/*
 * Defines two import plug-in classes and a data provider for the import tests, and gives the test
 * fixture its helpers. SetUp puts both plug-in classes into the shared plug-in manager before a
 * test body runs. A test then takes a plug-in from newPlugin and passes it with a statement to
 * read, which returns the imported accounts. parseText builds such accounts from the line format,
 * with fieldsOf cutting each record into its values.
 */
#include "ZVImportTestSupport.h"

#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVTestImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVTestImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.creatable();
})

QB_DEFINE_STORED_CLASS(ZVOtherTestImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVOtherTestImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored);
    c.creatable();
})

QB_DEFINE_RUNTIME_CLASS(ZVTestDataProvider, QBRuntimeObject, [](QBClassBuilder<ZVTestDataProvider>& c) {
    c.property(QStringLiteral("name"), &ZVTestDataProvider::name, &ZVTestDataProvider::setName);
    c.property(QStringLiteral("plugin"), &ZVTestDataProvider::plugin, &ZVTestDataProvider::setPlugin);
})

void ZVTestDataProvider::setPlugin(ZVImportPlugin* plugin)
{
    // The old plug-in is told before the pointer changes, so at most one plug-in is left holding
    // this provider. Null on either side skips that half.
    if (plugin_)
        plugin_->removeDataProvider(this);
    plugin_ = plugin;
    if (plugin_)
        plugin_->addDataProvider(this);
}

namespace {

// Starts at 1 to skip the record tag and cuts at the first "=", so "t;NAME=a=b" gives NAME the
// text "a=b". A part with no "=" or with nothing before it is dropped.
ZVImportedValues fieldsOf(const QStringList& parts)
{
    ZVImportedValues values;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype equals = parts[i].indexOf(u'=');
        if (equals > 0)
            values.insert(parts[i].left(equals), parts[i].mid(equals + 1));
    }
    return values;
}

} // namespace

std::optional<ZVImportedAccountList> ZVTestImportPlugin::parseText(const std::optional<QString>& text)
{
    // This check also guarantees that the first line adds an account, so accounts.last() below has
    // one to return.
    if (!text || !text->startsWith(QStringLiteral("account;")))
        return std::nullopt;
    ZVImportedAccountList accounts;
    std::shared_ptr<ZVImportedTransaction> last;
    for (const QString& line : text->split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u';');
        if (parts.first() == u"account") {
            auto account = std::make_shared<ZVImportedAccount>();
            account->setName(parts.value(1));
            account->setNumber(parts.value(2));
            accounts.append(account);
        } else if (parts.first() == u"t") {
            last = std::make_shared<ZVImportedTransaction>();
            last->values() = fieldsOf(parts);
            accounts.last()->addTransaction(last);
        } else if (parts.first() == u"s" && last) {
            last->splits().append(fieldsOf(parts));
        } else {
            return std::nullopt;
        }
    }
    return accounts;
}

void ZVImportTest::SetUp()
{
    ZVModelTest::SetUp();
    // SetUp runs for each test but the manager is shared by the process, so a function-local
    // static registers the classes only once.
    static const bool registered = [] {
        QBPluginsManager::sharedManager().registerPluginClass(ZVTestImportPlugin::staticClass(), ZVImportPlugin::staticClass());
        QBPluginsManager::sharedManager().registerPluginClass(ZVOtherTestImportPlugin::staticClass(),
                                                             ZVImportPlugin::staticClass());
        return true;
    }();
    Q_UNUSED(registered);
}

ZVTestImportPlugin* ZVImportTest::newPlugin()
{
    return QBDatabaseObject::create<ZVTestImportPlugin>(manager.get());
}

ZVImportedAccountList ZVImportTest::read(ZVImportPlugin* plugin, const QString& statement)
{
    std::optional<QString> text;
    const std::optional<ZVImportedAccountList> accounts = plugin->parseData(statement.toUtf8(), &text);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A failed read yields an empty list.
    EXPECT_TRUE(accounts.has_value()) << statement.toStdString();
    return accounts.value_or(ZVImportedAccountList{});
}
