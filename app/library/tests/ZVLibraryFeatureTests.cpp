/*
 * Checks how separately registered parts take part in loading, copying and comparing a library,
 * and that the library's own sources do not depend on them. A probe is registered as one more
 * part, with a rank between two real ones, and notes at each call how far the library and its
 * other parts have got. The tests compare these notes with the expected sequence, check the titles
 * and effects of order changes, and read the parts' collections through the library's keys. The
 * last test scans source files for forbidden includes and needs no document.
 */
#include "ZVModelTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVLibraryBudgets.h"
#include "export/ZVLibraryExport.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "import/ZVLibraryImport.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibraryFeature.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "rules/QBRule.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBSynchronizationChange.h"

namespace {

// What a part ranked between the reports and the budgets sees of the library
// each time it is called.
struct Sighting {
    // The library's collection that had just been handled when the probe was called; the counts
    // beside it show the state at that moment.
    ZVLibraryCollection after;
    qsizetype companies;
    qsizetype budgets;
    qsizetype accounts;

    // Lets whole lists of sightings be compared in one expectation.
    bool operator==(const Sighting&) const = default;
};

// GoogleTest uses this operator to print sightings when an expectation fails; the enumeration is
// shown as its number.
std::ostream& operator<<(std::ostream& out, const Sighting& s)
{
    return out << "{after " << int(s.after) << ", companies " << s.companies << ", budgets " << s.budgets
               << ", accounts " << s.accounts << "}";
}

class ProbeFeature : public ZVLibraryFeature {
public:
    using ZVLibraryFeature::ZVLibraryFeature;

    void loadCollectionsAfter(ZVLibraryCollection collection) override { loads.append(sighting(collection)); }
    // The source part is ignored, as the probe is only interested in how much of its own,
    // receiving library has been filled.
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature&) override
    {
        takes.append(sighting(collection));
    }
    void compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature&, QBSynchronizationChangeList&) override
    {
        // No counts are noted here: a comparison fills no collections, so only the sequence of the
        // calls is of interest.
        compares.append(collection);
    }

    QList<Sighting> loads;
    QList<Sighting> takes;
    QList<ZVLibraryCollection> compares;

private:
    Sighting sighting(ZVLibraryCollection collection) const
    {
        // The sizes are read at the time of the call and stored as numbers, so later loading does
        // not alter an earlier sighting.
        return {collection, ZVLibraryInvoicing::of(library()).companies().size(),
                ZVLibraryBudgets::of(library()).budgets().size(), library().accounts().size()};
    }
};

// Runs during static initialisation, before a test creates a library, so the libraries made by
// these tests have a probe. The returned slot is the key under which a library hands out its own
// instance.
const int ProbeSlot = ZVLibraryFeature::registerFeature(
    35, [](ZVLibrary& library) { return std::make_unique<ProbeFeature>(library); });

ProbeFeature& probeOf(const ZVLibrary* library)
{
    // The unchecked cast holds because the factory registered for this slot creates nothing but a
    // ProbeFeature.
    return static_cast<ProbeFeature&>(library->feature(ProbeSlot));
}

class ZVLibraryFeatureTest : public ZVModelTest {
protected:
    // With one member in each collection, a count of 0 means not read yet and 1 means read.
    void addOneOfEach()
    {
        addCurrency("EUR");
        addAccount("Checking");
        ZVLibraryInvoicing::of(library).addCompanies({QBDatabaseObject::create<ZVCompany>(manager.get())});
        ZVLibraryBudgets::of(library).addBudgets({QBDatabaseObject::create<ZVBudget>(manager.get())});
    }
};

TEST_F(ZVLibraryFeatureTest, FeaturesReadAndCopyTheirCollectionsAfterTheLibrarysOwnInRankOrder)
{
    addOneOfEach();
    // Invoicing (rank 20) has run at the taxes, the budgets (40) not yet; the
    // accounts come after both.
    const QList<Sighting> expected{
        {ZVLibraryCollection::Currencies, 0, 0, 0},    {ZVLibraryCollection::Categories, 0, 0, 0},
        {ZVLibraryCollection::Taxes, 1, 0, 0},         {ZVLibraryCollection::Accounts, 1, 1, 1},
        {ZVLibraryCollection::FreeSchedules, 1, 1, 1}, {ZVLibraryCollection::Rules, 1, 1, 1},
    };

    // The expected list serves both ways into a library: reading from the database here, and
    // taking from another library below.
    saveAndReopen();
    EXPECT_EQ(probeOf(library).loads, expected);

    auto copy = QB::copyDatabaseManager(*manager);
    // Asserted first, since the probe is looked up through the copy's library and needs one that
    // exists.
    ASSERT_TRUE(::library(copy.get()));
    EXPECT_EQ(probeOf(::library(copy.get())).takes, expected);
}

TEST_F(ZVLibraryFeatureTest, OrderComparisonListsEveryOrderedCollectionInTheLibrarysOrder)
{
    // Two members are the least that can be put in a different order, so each collection gets two.
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
        addCurrency(name == u"A" ? "EUR" : "USD");
        addAccount(name);
        addCategory(name);
        addTax(name);
        auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
        rule->setName(name);
        library->addRules({rule});
        ZVLibraryReports::of(library).addReports({ZVReport::createDefaultReport(ZVReportType::splitsReport(), manager.get())});
        ZVLibraryBudgets::of(library).addBudgets({QBDatabaseObject::create<ZVBudget>(manager.get())});
        ZVLibraryInvoicing::of(library).addCompanies({QBDatabaseObject::create<ZVCompany>(manager.get())});
        ZVLibraryInvoicing::of(library).addInvoiceTemplates({QBDatabaseObject::create<ZVInvoiceTemplate>(manager.get())});
    }
    // Two independent copies of the same document: one keeps the order while the other is
    // reversed, and the document itself remains untouched until a change is accepted.
    auto mineCopy = QB::copyDatabaseManager(*manager);
    auto theirsCopy = QB::copyDatabaseManager(*manager);
    ZVLibrary* mine = ::library(mineCopy.get());
    ZVLibrary* theirs = ::library(theirsCopy.get());
    ASSERT_TRUE(mine && theirs);
    // Takes the list by value, so reversing it leaves the library's own list alone; the setters
    // then receive a complete new order.
    auto reversed = [](auto list) {
        std::reverse(list.begin(), list.end());
        return list;
    };
    theirs->setAccounts(reversed(theirs->accounts()));
    theirs->setCurrencies(reversed(theirs->currencies()));
    theirs->setCategories(reversed(theirs->categories()));
    theirs->setRules(reversed(theirs->rules()));
    theirs->setTaxes(reversed(theirs->taxes()));
    ZVLibraryReports::of(theirs).setReports(reversed(ZVLibraryReports::of(theirs).reports()));
    ZVLibraryBudgets::of(theirs).setBudgets(reversed(ZVLibraryBudgets::of(theirs).budgets()));
    ZVLibraryInvoicing& invoicing = ZVLibraryInvoicing::of(theirs);
    invoicing.setCompanies(reversed(invoicing.companies()));
    invoicing.setInvoiceTemplates(reversed(invoicing.invoiceTemplates()));

    QStringList titles;
    for (const QBSynchronizationChangePtr& change : mine->compareWithObject(theirs))
        titles.append(change->title());
    QStringList expected;
    // The parts' titles stand between the library's own: reports and budgets follow the accounts,
    // companies and invoice templates follow the taxes. The titles are looked up in the same way
    // as the code's own, so the expectation does not depend on the language.
    for (const char* key : {"Library.accounts", "Library.reports", "Library.budgets", "Library.currencies",
                            "Library.categories", "Library.rules", "Library.taxes", "Library.companies",
                            "Library.invoiceTemplates"})
        expected.append(QBLocalizedSynchronizationString(QString::fromLatin1(key)));
    EXPECT_EQ(titles, expected);
    // Comparison visits the collections in another order than loading does: the accounts come
    // first here, but only after the taxes there.
    EXPECT_EQ(probeOf(mine).compares,
              (QList<ZVLibraryCollection>{ZVLibraryCollection::Accounts, ZVLibraryCollection::Currencies,
                                          ZVLibraryCollection::Categories, ZVLibraryCollection::Rules,
                                          ZVLibraryCollection::Taxes}));

    // Keeping the other side reorders a feature's collection in the document.
    const QList<ZVAbstractBudget*> before = ZVLibraryBudgets::of(library).budgets();
    for (const QBSynchronizationChangePtr& change : mine->compareWithObject(theirs)) {
        // Index 2 is the title of the budgets. Only that change is accepted, out of the nine
        // found.
        if (change->title() == expected[2])
            change->otherBlock()();
    }
    // The list was noted before the change was accepted; its reverse is what the other copy holds.
    EXPECT_EQ(ZVLibraryBudgets::of(library).budgets(), reversed(before));
}

TEST_F(ZVLibraryFeatureTest, TheLibrarysKeysOfFeatureCollectionsAnswerWhatThePartsHold)
{
    ZVLibraryInvoicing& invoicing = ZVLibraryInvoicing::of(library);
    invoicing.addCompanies({QBDatabaseObject::create<ZVCompany>(manager.get())});
    invoicing.addClients({QBDatabaseObject::create<QBZVClient>(manager.get())});
    invoicing.addInvoices({QBDatabaseObject::create<ZVInvoice>(manager.get())});
    invoicing.addInvoiceTemplates({QBDatabaseObject::create<ZVInvoiceTemplate>(manager.get())});
    // Asking for the list of a plugin class is enough for the library part to hold one, which the
    // size of 1 expected below relies on.
    ASSERT_TRUE(ZVLibraryImport::of(library).importPluginsList(ZVQIFImportPlugin::staticClass()));
    ASSERT_TRUE(ZVLibraryExport::of(library).exportPluginsList(ZVCSVExportPlugin::staticClass()));
    const QList<std::pair<QString, QVariantList>> cases{
        {QStringLiteral("companies"), qbWrapList(invoicing.companies())},
        {QStringLiteral("clients"), qbWrapList(invoicing.clients())},
        {QStringLiteral("invoices"), qbWrapList(invoicing.invoices())},
        {QStringLiteral("invoiceTemplates"), qbWrapList(invoicing.invoiceTemplates())},
        {QStringLiteral("importPluginsLists"), qbWrapList(ZVLibraryImport::of(library).importPluginsLists())},
        {QStringLiteral("exportPluginsLists"), qbWrapList(ZVLibraryExport::of(library).exportPluginsLists())},
    };
    for (const auto& [key, expected] : cases) {
        // Guards the comparison that follows: two empty lists would be equal even if the key led
        // nowhere.
        EXPECT_EQ(expected.size(), 1) << key.toStdString();
        // The key gives a variant, so the expected members are wrapped as variants too before the
        // two lists are compared.
        EXPECT_EQ(library->valueForKey(key).toList(), expected) << key.toStdString();
    }
}

// The ledger core's library includes no feature: the features register with it.
TEST(ZVLibraryLayering, NoLibraryFileIncludesAFeatureHeader)
{
    // Matches quoted includes whose path starts with one of the listed folders, with spaces
    // allowed around the "#". For example, "budgets/ZVBudget.h" is caught, while
    // "accounts/ZVAccount.h" or a header in angle brackets is not.
    static const QRegularExpression feature(
        QStringLiteral(R"(^\s*#\s*include\s+"(budgets|reports|securities|invoicing|bank|import|export|legacy)/)"));
    // The source folder comes in as a string literal from the build and is joined with the rest at
    // compile time.
    const QString root = QStringLiteral(ZV_SOURCE_DIR "/app/library");
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        // Tests may include the parts' headers, as this one does, so they are left out of the
        // rule.
        if (relative.startsWith(QStringLiteral("tests/")))
            continue;
        QFile file(it.filePath());
        // A file that cannot be read fails the test instead of counting as one without forbidden
        // includes.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << relative.toStdString();
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (feature.match(line).hasMatch())
                found.append(relative + QStringLiteral(": ") + line.trimmed());
        }
    }
    // The offending lines are collected rather than failing at the first, so one run shows them
    // all together with their files.
    EXPECT_EQ(found, QStringList());
}

} // namespace
