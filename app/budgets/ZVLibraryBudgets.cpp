/*
 * Connects the budget tree to a library and supplies the two budget computations the library runs.
 * Static initialisers register the part, the computation bodies and the sample budget, and the
 * number returned by the registration is how of() later finds the part of a given library.
 * Recorded changes go from the part's ZVBudgetChanges into a computation when the library calls
 * its body. The collection hooks act after one particular collection and ignore the others, so
 * budgets are loaded and copied once the taxes are there.
 */
#include "budgets/ZVLibraryBudgets.h"

#include <algorithm>

#include "accounts/ZVAccount.h"
#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetAmountSending.h"
#include "budgets/ZVBudgetChanges.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsComputation.h"
#include "budgets/ZVRemainingTransactionsComputation.h"
#include "foundation/QBClock.h"
#include "platform/QBKeyDeclarations.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialData.h"
#include "library/ZVInitialDataContribution.h"
#include "library/ZVLibrary.h"
#include "library/ZVLibraryCollections.h"

namespace {

// The recorded assignments are taken out of the change record and passed straight to the run, so
// the computation works from what was noted and not from a search of its own.
void computeBudgets(ZVLibrary& library)
{
    ZVBudgetsComputation(library).run(ZVLibraryBudgets::of(library).budgetChanges().takeAssignments());
}

void computeRemainingTransactions(ZVLibrary& library, const QDateTime& horizon, bool propagate)
{
    // A new horizon, carry-over setting or day moves every item's figures.
    ZVBudgetChanges& changes = ZVLibraryBudgets::of(library).budgetChanges();
    // Read once, so that the comparison and the remembered value below use the same day even if
    // midnight falls between them.
    const QDate today = QBClock::now().date();
    ZVBudgetChanges::RemainingTransactions walked = changes.takeRemainingTransactions();
    // Compare before remembering: in the other order the new values would be compared with
    // themselves and no difference would show. The first run after midnight therefore walks every
    // item, even with the same horizon and setting and no recorded change.
    if (changes.remainingParametersDiffer(horizon, propagate, today))
        walked.everything = true;
    changes.rememberRemainingParameters(horizon, propagate, today);
    ZVRemainingTransactionsComputation(library).run(horizon, propagate, walked);
}

// The sample budget: it follows the first account, one item per top-level
// category with its amount (none beyond the listed ones).
void addSampleBudget(const ZVInitialDataContribution::Context& context)
{
    auto* budget = QBDatabaseObject::create<ZVBudget>(&context.manager);
    if (!budget)
        return;
    // Without a first account the sample budget is still made, just with no account to follow.
    if (context.firstAccount)
        budget->addAccounts({context.firstAccount});
    const QList<int>& amounts = ZVInitialData::sampleBudgetAmounts();
    const QList<ZVCategory*> topLevel = context.library.categories();
    // The shorter list decides: five categories and three amounts give three items, for the first
    // three categories.
    for (qsizetype i = 0; i < topLevel.size() && i < amounts.size(); ++i) {
        auto* item = QBDatabaseObject::create<ZVBudgetItem>(&context.manager);
        item->setCategory(topLevel[i]);
        // The multiplier scales the listed figure, so 50 with a multiplier of 10 becomes 500.
        item->setAmount(QBDecimal(amounts[i]) * context.multiplier);
        item->setStartDate(context.start);
        budget->addItems({item});
    }
    // Added to the library last, when its accounts and items are already set.
    ZVLibraryBudgets::of(context.library).addBudgets({budget});
}

// The constant exists for its initialiser, which registers the sample budget as the program
// starts.
const bool SampleData
    = ZVInitialDataContribution::add(ZVInitialDataContribution::Point::SampleTransactions, &addSampleBudget);

// Invoicing reads before the budgets after the taxes; reports compare before them after the accounts.
constexpr int Rank = 40;

// The index under which each library keeps its budgets part. Rank only places the part among the
// other features; lookups go by this value.
const int Slot = [] {
    ZVLibrary::addDefaultComputationBodies([](ZVLibrary::ComputationBodies& bodies) {
        bodies.budgets = &computeBudgets;
        bodies.remainingTransactions = &computeRemainingTransactions;
    });
    return ZVLibraryFeature::registerFeature(
        Rank, [](ZVLibrary& library) { return std::make_unique<ZVLibraryBudgets>(library); });
}();

// The part announces its collection on the library, where no property reads it: without the
// declaration the first budget added (the sample document's) stops the program.
const bool AnnouncedKey = [] {
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVLibrary"), {QStringLiteral("budgets")});
    return true;
}();

} // namespace

ZVLibraryBudgets::ZVLibraryBudgets(ZVLibrary& library)
    : ZVLibraryFeature(library)
    , budgetChanges_(std::make_unique<ZVBudgetChanges>())
{
}

// Defined here because the header only declares ZVBudgetChanges, and the unique_ptr needs the full
// type to delete it.
ZVLibraryBudgets::~ZVLibraryBudgets() = default;

ZVLibraryBudgets& ZVLibraryBudgets::of(const ZVLibrary& library)
{
    // The unchecked cast relies on the factory registered for Slot, which makes nothing but
    // ZVLibraryBudgets. A const library still gives a part that can be changed.
    return static_cast<ZVLibraryBudgets&>(library.feature(Slot));
}

ZVAbstractBudgetParent* ZVLibraryBudgets::holderOf(QBDatabaseObject* parent)
{
    // The library is not a holder itself, so it is swapped for its part; a group passes through
    // the second cast. A null parent fails both casts and gives nullptr.
    if (auto* library = dynamic_cast<ZVLibrary*>(parent))
        return &of(*library);
    return dynamic_cast<ZVAbstractBudgetParent*>(parent);
}

QBDatabaseObject* ZVLibraryBudgets::budgetParentObject()
{
    // Top-level nodes name the library as their parent, not this part; holderOf() leads back from
    // there.
    return &library();
}

QList<ZVAbstractBudget*> ZVLibraryBudgets::flatBudgets(bool includingGroups) const
{
    QList<ZVAbstractBudget*> nodes;
    ZVLibraryCollections::flattenTree(
        budgets(), includingGroups, [](ZVAbstractBudget* node) { return node->budgets(); }, nodes);
    return nodes;
}

QList<ZVBudgetItemPeriod*> ZVLibraryBudgets::possibleBudgetItemPeriodsForAccount(const ZVAbstractAccount* account,
                                                                                 const ZVCategory* category,
                                                                                 const QList<QDateTime>& dates)
{
    return ZVBudgetsComputation::possibleBudgetItemPeriodsForAccount(library(), account, category, dates);
}

QList<ZVBudgetItemPeriodAllocation*> ZVLibraryBudgets::sendAmount(const QBDecimal& amount, const ZVCurrency* currency,
                                                                  const QList<ZVBudgetItemPeriod*>& senders,
                                                                  const QList<ZVBudgetItemPeriod*>& receivers)
{
    return ZVBudgetAmountSending::sendAmount(library().databaseManager(), amount, currency, senders, receivers);
}

void ZVLibraryBudgets::loadCollectionsAfter(ZVLibraryCollection collection)
{
    if (collection == ZVLibraryCollection::Taxes)
        loadBudgets();
}

void ZVLibraryBudgets::takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source)
{
    if (collection != ZVLibraryCollection::Taxes)
        return;
    // The source has to be the budgets part of another library, as the cast is not checked.
    const auto& sourceBudgets = static_cast<const ZVLibraryBudgets&>(source);
    for (ZVAbstractBudget* node :
         ZVLibraryCollections::counterparts(sourceBudgets.budgets(), library().databaseManager())) {
        // As with a group's children, the parent is set first and the stored list is filled
        // directly. The parent is the library, in line with budgetParentObject().
        node->adoptLoadedParent(&library());
        storedBudgets().append(node);
    }
}

void ZVLibraryBudgets::compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature& other,
                                               QBSynchronizationChangeList& changes)
{
    if (collection != ZVLibraryCollection::Accounts)
        return;
    auto& theirs = static_cast<ZVLibraryBudgets&>(other);
    // Compares the order of the top level only; a group compares the order of its own children in
    // compareWithObject().
    ZVLibraryCollections::compareOrder(changes, &library(), ZVModelSupport::storedObjects(budgets()), &theirs.library(),
                                       ZVModelSupport::storedObjects(theirs.budgets()), "Library.budgets",
                                       [](QBDatabaseObject* target, const QStringList& IDs) {
                                           if (auto* library = dynamic_cast<ZVLibrary*>(target)) {
                                               // The part is looked up from the library handed in,
                                               // so a reordering lands in that library and not
                                               // necessarily in this one.
                                               ZVLibraryBudgets& part = of(*library);
                                               part.setBudgets(ZVLibraryCollections::reorderedWithIDs(part.budgets(), IDs));
                                           }
                                       });
}

void ZVLibraryBudgets::libraryIDDidChange()
{
    // Marks the top-level nodes; those inside groups are not visited here.
    for (ZVAbstractBudget* budget : budgets())
        budget->addModification();
}

void ZVLibraryBudgets::prepareSynchronizationStep(int step, ZVLibraryFeature* theirs)
{
    if (step != 2 || !theirs)
        return;
    // Both copies hold the same periods under the same IDs before they are compared.
    QBDatabaseManager* other = theirs->library().databaseManager();
    if (!other)
        return;
    // Groups are left out because a group's items() already returns the items of the budgets below
    // it, and each item would be visited again.
    for (ZVAbstractBudget* node : flatBudgets(false)) {
        for (ZVBudgetItem* item : node->items()) {
            // An item that the other copy lacks has nothing to match its periods with and is
            // passed over.
            if (auto* counterpart = other->objectWithID<ZVBudgetItem>(item->ID()))
                item->synchronizePeriodsWithItems({counterpart});
        }
    }
}

std::optional<QList<QBDatabaseObject*>> ZVLibraryBudgets::collectionForKey(const QString& key) const
{
    // No value means the key belongs to something else, while an empty list means the library has
    // no budgets.
    if (key != u"budgets")
        return std::nullopt;
    QList<QBDatabaseObject*> members;
    for (ZVAbstractBudget* node : budgets())
        members.append(node);
    return members;
}

bool ZVLibraryBudgets::insertIntoCollection(const QString& key, QBDatabaseObject* member, qsizetype index)
{
    auto* node = dynamic_cast<ZVAbstractBudget*>(member);
    if (key != u"budgets" || !node)
        return false;
    // An index outside the list is moved to the nearest end: with three budgets, 9 inserts at 3
    // and -1 at 0.
    insertBudgets({node}, {std::clamp<qsizetype>(index, 0, budgets().size())});
    return true;
}

bool ZVLibraryBudgets::removeFromCollection(const QString& key, qsizetype index)
{
    if (key != u"budgets")
        return false;
    if (index >= 0 && index < budgets().size())
        removeBudgetsAtIndexes({index});
    // The result tells whether the key was recognised, not whether something was removed: an index
    // outside the list changes nothing and still gives true.
    return true;
}
