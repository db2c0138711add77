/*
 * Plugs the document's list of securities into the library as a feature registered during static
 * initialisation. The hooks fill the list after the categories when a library is loaded or copied,
 * and ask for quotes once the document is loaded. Edits go through set, add and remove, which
 * share one membership helper and supply it with their inverse, while loading and copying write
 * the list directly.
 */
#include "securities/ZVLibrarySecurities.h"

#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialDataContribution.h"
#include "library/ZVLibrary.h"
#include "library/ZVLibraryCollections.h"
#include "platform/QBKeyDeclarations.h"
#include "securities/ZVSecurity.h"

using namespace ZVLibraryCollections;

namespace {

constexpr int Rank = 10;

// Keeps the number that of() hands back to the library; the unchecked cast there relies on this
// factory creating a ZVLibrarySecurities.
const int Slot = ZVLibraryFeature::registerFeature(
    Rank, [](ZVLibrary& library) { return std::make_unique<ZVLibrarySecurities>(library); });

// The part announces its collection on the library (read there as the "securities" list).
const bool AnnouncedKey = [] {
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVLibrary"), {QStringLiteral("securities")});
    return true;
}();

// The sample document's securities, symbols as "quote source:ticker".
void addSampleSecurities(const ZVInitialDataContribution::Context& context)
{
    static const struct {
        const char* name;
        const char* symbol;
    } samples[] = {{"Apple", "Yahoo:AAPL"}, {"Google", "Yahoo:GOOG"}};
    QList<ZVSecurity*> securities;
    for (const auto& sample : samples) {
        auto* security = QBDatabaseObject::create<ZVSecurity>(&context.manager);
        // A security that could not be created is skipped, and the others are still added.
        if (!security)
            continue;
        security->setName(QString::fromLatin1(sample.name));
        security->setSymbol(QString::fromLatin1(sample.symbol));
        security->setCurrency(context.currency);
        securities.append(security);
    }
    // Added in one call once name, symbol and currency are set, so the list changes a single time
    // and receives complete securities.
    ZVLibrarySecurities::of(context.library).addSecurities(securities);
}

const bool SampleData
    = ZVInitialDataContribution::add(ZVInitialDataContribution::Point::SampleSecurities, &addSampleSecurities);

} // namespace

ZVLibrarySecurities::ZVLibrarySecurities(ZVLibrary& library)
    : ZVLibraryFeature(library)
{
}

ZVLibrarySecurities& ZVLibrarySecurities::of(const ZVLibrary& library)
{
    return static_cast<ZVLibrarySecurities&>(library.feature(Slot));
}

void ZVLibrarySecurities::setSecurities(const QList<ZVSecurity*>& securities)
{
    // The inverse is this same method with the former list, so undoing a set comes back through
    // here and supplies an inverse of its own.
    UnorderedMembers<ZVSecurity>(&library(), securities_, QStringLiteral("securities"))
        .set(securities, [this](const QList<ZVSecurity*>& old) { setSecurities(old); });
}

void ZVLibrarySecurities::addSecurities(const QList<ZVSecurity*>& securities)
{
    // Add and remove are each other's inverse; the callback works on the list the helper hands it,
    // not on the argument.
    UnorderedMembers<ZVSecurity>(&library(), securities_, QStringLiteral("securities"))
        .add(securities, [this](const QList<ZVSecurity*>& added) { removeSecurities(added); });
}

void ZVLibrarySecurities::removeSecurities(const QList<ZVSecurity*>& securities)
{
    UnorderedMembers<ZVSecurity>(&library(), securities_, QStringLiteral("securities"))
        .remove(securities, [this](const QList<ZVSecurity*>& removed) { addSecurities(removed); });
}

std::optional<QList<QBDatabaseObject*>> ZVLibrarySecurities::collectionForKey(const QString& key) const
{
    // None says that the key is not this feature's; an empty list says that there are no
    // securities.
    if (key != u"securities")
        return std::nullopt;
    return QList<QBDatabaseObject*>(securities_.cbegin(), securities_.cend());
}

void ZVLibrarySecurities::loadCollectionsAfter(ZVLibraryCollection collection)
{
    if (collection == ZVLibraryCollection::Categories)
        loadWholeTable(library().databaseManager(), QStringLiteral("SELECT * FROM ZVSecurity"),
                       &ZVSecurity::staticClass(), false, securities_);
}

void ZVLibrarySecurities::takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source)
{
    // The cast is unchecked, so source must be the same feature of the other library. Its
    // securities are exchanged for their counterparts in this library's database instead of being
    // shared between the two.
    if (collection == ZVLibraryCollection::Categories)
        securities_ = counterparts(static_cast<const ZVLibrarySecurities&>(source).securities_,
                                   library().databaseManager());
}

void ZVLibrarySecurities::documentDidLoad()
{
    // Loops over a copy, so a change to securities_ while downloads are being started cannot
    // disturb the iteration.
    for (ZVSecurity* security : QList<ZVSecurity*>(securities_))
        security->downloadQuotes();
}

void ZVLibrarySecurities::prepareSynchronizationStep(int step, ZVLibraryFeature* theirs)
{
    if (step != 1 || !theirs)
        return;
    // Quotes both copies downloaded for one day become one quote.
    QBDatabaseManager* other = theirs->library().databaseManager();
    for (ZVSecurity* security : securities_) {
        // The same ID marks the same security in both databases; one without a counterpart is left
        // as it is.
        if (auto* counterpart = other ? other->objectWithID<ZVSecurity>(security->ID()) : nullptr)
            security->matchQuotesWithSecurity(counterpart);
    }
}
