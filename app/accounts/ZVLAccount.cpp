/*
 * Writes a tree of account snapshots to a keyed archive and reads it back. The snapshot is a plain
 * value, so a private coder object wraps each node and gives it the interface the archiver needs.
 * Writing wraps the root, and each coder then wraps its node's children, so the recursion follows
 * the tree. Reading builds the coders first, copies each child's snapshot into its parent's and
 * finally hands out a copy of the root's. Absent values are left out of the archive, which is how
 * they come back absent.
 */
#include "accounts/ZVLAccount.h"

#include "platform/QBClass.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBRuntimeObject.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

// The archived form of a snapshot, under the class name "ZVLAccount".
class ZVLAccountCoder : public QBRuntimeObject, public QBCoding {
public:
    // The descriptor gives the name written to archives, which differs from the C++ class name;
    // changing it would make existing archives unreadable. It is creatable so that the unarchiver
    // can make instances.
    static const QBClass& staticClass()
    {
        static const QBClass descriptor = QBClass::make<ZVLAccountCoder>(
            QStringLiteral("ZVLAccount"), &QBRuntimeObject::staticClass(),
            [](QBClassBuilder<ZVLAccountCoder>& c) { c.creatable(); });
        return descriptor;
    }
    const QBClass& objectClass() const override { return staticClass(); }

    ZVLAccountCoder() = default;
    explicit ZVLAccountCoder(ZVLAccount snapshot) : snapshot(std::move(snapshot)) {}

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    ZVLAccount snapshot;
    // The children's coders, alive while the archive is written.
    mutable std::vector<std::unique_ptr<ZVLAccountCoder>> children;
};

// Must run before the first decoding, so that the archived class name leads to the coder.
// call_once keeps it to one registration even if several threads decode at once.
void registerCoder()
{
    static std::once_flag once;
    std::call_once(once, [] { QBKeyedUnarchiver::registerClass(ZVLAccountCoder::staticClass()); });
}

// Leaves out a null text but writes an empty one, so the archive keeps the two apart.
void encodeText(QBKeyedArchiver& coder, const QString& text, const QString& key)
{
    if (!text.isNull())
        coder.encodeObject(QVariant(text), key);
}

// Not-a-number stands for an absent figure and is left out; a balance of zero is a real figure and
// is written.
void encodeDecimal(QBKeyedArchiver& coder, const QBDecimal& value, const QString& key)
{
    if (!value.isNaN())
        coder.encodeObject(QVariant::fromValue(value), key);
}

void ZVLAccountCoder::encodeWithCoder(QBKeyedArchiver& coder) const
{
    const ZVLAccount& s = snapshot;
    encodeText(coder, s.ID(), QStringLiteral("ID"));
    encodeText(coder, s.name(), QStringLiteral("name"));
    encodeText(coder, s.iconName(), QStringLiteral("iconName"));
    coder.encodeBool(s.isHidden(), QStringLiteral("hidden"));
    coder.encodeBool(s.isPerson(), QStringLiteral("person"));
    // A currency without a code counts as absent; without the key, decoding leaves the default
    // currency in place.
    if (!s.currency().code().isNull()) {
        QVariantMap currency;
        s.currency().encodeWithCoder(currency);
        coder.encodeObject(QVariant(currency), QStringLiteral("currency"));
    }
    encodeDecimal(coder, s.warningBalance(), QStringLiteral("warningBalance"));
    encodeDecimal(coder, s.balance(), QStringLiteral("balance"));
    encodeDecimal(coder, s.taxesBalance(), QStringLiteral("taxesBalance"));
    encodeDecimal(coder, s.clearedBalance(), QStringLiteral("clearedBalance"));
    encodeDecimal(coder, s.securitiesBalance(), QStringLiteral("securitiesBalance"));
    encodeDecimal(coder, s.securitiesClearedBalance(), QStringLiteral("securitiesClearedBalance"));
    encodeDecimal(coder, s.ownedAccountsBalance(), QStringLiteral("ownedAccountsBalance"));
    encodeDecimal(coder, s.situationsBalance(), QStringLiteral("situationsBalance"));
    // Only a node without a list stops here. A group with no children writes an empty list, so it
    // is still a group when read back.
    if (!s.accounts())
        return;
    // Drops the coders of an earlier run, so encoding the same object twice does not pile them up.
    // The member is mutable because encoding is const.
    children.clear();
    QVariantList list;
    for (const ZVLAccount& child : *s.accounts()) {
        // Each child is held by its own pointer: the list stores raw addresses, which would dangle
        // if the coders lay in the vector itself and it grew.
        children.push_back(std::make_unique<ZVLAccountCoder>(child));
        list.append(qbWrap(static_cast<const QBRuntimeObject*>(children.back().get())));
    }
    coder.encodeObject(QVariant(list), QStringLiteral("accounts"));
}

void ZVLAccountCoder::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVLAccount& s = snapshot;
    s.setID(coder.decodeString(QStringLiteral("ID")));
    s.setName(coder.decodeString(QStringLiteral("name")));
    s.setIconName(coder.decodeString(QStringLiteral("iconName")));
    s.setHidden(coder.decodeBool(QStringLiteral("hidden")));
    s.setPerson(coder.decodeBool(QStringLiteral("person")));
    if (coder.containsValue(QStringLiteral("currency")))
        s.setCurrency(QBCurrency::initWithCoder(coder.decodeDictionary(QStringLiteral("currency"))));
    s.setWarningBalance(coder.decodeDecimal(QStringLiteral("warningBalance")));
    s.setBalance(coder.decodeDecimal(QStringLiteral("balance")));
    s.setTaxesBalance(coder.decodeDecimal(QStringLiteral("taxesBalance")));
    s.setClearedBalance(coder.decodeDecimal(QStringLiteral("clearedBalance")));
    s.setSecuritiesBalance(coder.decodeDecimal(QStringLiteral("securitiesBalance")));
    s.setSecuritiesClearedBalance(coder.decodeDecimal(QStringLiteral("securitiesClearedBalance")));
    s.setOwnedAccountsBalance(coder.decodeDecimal(QStringLiteral("ownedAccountsBalance")));
    s.setSituationsBalance(coder.decodeDecimal(QStringLiteral("situationsBalance")));
    if (!coder.containsValue(QStringLiteral("accounts")))
        return;
    QList<ZVLAccount> accounts;
    for (const ZVLAccountCoder* child : coder.decodeArrayOfObjects<ZVLAccountCoder>(QStringLiteral("accounts"))) {
        // A null entry is skipped, so the list may be shorter than the archived one instead of
        // failing the whole snapshot.
        if (child)
            accounts.append(child->snapshot);
    }
    s.setAccounts(accounts);
}

} // namespace

QByteArray ZVLAccount::archivedData(QBError* error) const
{
    // The root coder may live on the stack, as it and the child coders it owns are needed only
    // until the archive is written.
    const ZVLAccountCoder root(*this);
    return QBKeyedArchiver::archivedData(qbWrap(static_cast<const QBRuntimeObject*>(&root)), error);
}

std::optional<ZVLAccount> ZVLAccount::fromArchivedData(const QByteArray& data, QBError* error)
{
    registerCoder();
    // Owns the objects made by the unarchiver. The root below only points to one of them, so this
    // has to live until the snapshot is copied out.
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    QBError failure;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(data, {&ZVLAccountCoder::staticClass()}, &owned, &failure);
    const auto* coder = dynamic_cast<const ZVLAccountCoder*>(qbUnwrap(root));
    // Fails on an error of the unarchiver as well as on a readable archive with another kind of
    // root. The second case brings no error of its own, so one is made here and the caller gets a
    // reason either way.
    if (!failure.isNull() || !coder) {
        if (failure.isNull())
            failure = QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                              QStringLiteral("The archive does not hold an account snapshot"));
        QBError::set(error, failure.domain(), failure.code(), failure.message());
        return std::nullopt;
    }
    return coder->snapshot;
}

// Compares whole trees: the child lists are compared in order, each child by this same operator. A
// missing list differs from an empty one, whereas a null text equals an empty one, as QString
// compares them.
bool operator==(const ZVLAccount& a, const ZVLAccount& b)
{
    return a.ID_ == b.ID_ && a.name_ == b.name_ && a.iconName_ == b.iconName_ && a.hidden_ == b.hidden_
           && a.person_ == b.person_ && a.currency_ == b.currency_ && a.warningBalance_ == b.warningBalance_
           && a.balance_ == b.balance_ && a.taxesBalance_ == b.taxesBalance_ && a.clearedBalance_ == b.clearedBalance_
           && a.securitiesBalance_ == b.securitiesBalance_ && a.securitiesClearedBalance_ == b.securitiesClearedBalance_
           && a.ownedAccountsBalance_ == b.ownedAccountsBalance_ && a.situationsBalance_ == b.situationsBalance_
           && a.accounts_ == b.accounts_;
}
