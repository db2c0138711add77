/*
 * Orders accounts and transactions by rules that do not depend on how a set happens to iterate.
 * Accounts come from the library's tree and are split into credit cards, sorted by who pays whom,
 * and the rest, sorted by type. Transactions are sorted by date, index and ID, pairwise in
 * precedes or in bulk in sortedTransactions. Those two hold the same rule separately, so a change
 * to one has to be made in the other as well.
 */
#include "library/ZVComputationOrder.h"

#include <QHash>
#include <QStringList>

#include <limits>
#include <set>
#include <vector>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "transactions/ZVTransaction.h"

namespace {

bool isCard(const ZVAccount* account)
{
    // Compares addresses, which relies on one shared object per account type.
    return account->type() == ZVAccountType::creditCardAccount();
}

// Kahn's order over "paid by": a card comes out once every card it pays for
// is out; among the ready cards the first in tree order. Each card has at
// most one paying card, so what never becomes ready lies on a loop.
QList<ZVAccount*> orderCards(const QList<ZVAccount*>& cards)
{
    QHash<const ZVAbstractAccount*, int> position;
    for (int i = 0; i < cards.size(); ++i)
        position.insert(cards[i], i);
    std::vector<int> payer(cards.size(), -1);
    std::vector<int> waitingFor(cards.size(), 0);
    for (int i = 0; i < cards.size(); ++i) {
        const ZVCreditCardAccountInfo* info = cards[i]->creditCardAccountInfo();
        // A payer counts here only if it is itself one of the given cards. Without card info, or
        // with a linked account that is not in the list, payer stays -1 and the card holds nobody
        // back.
        const auto found = info ? position.constFind(info->linkedAccount()) : position.cend();
        // A card linked to itself is treated as having no payer; waiting for itself, it would
        // never become ready.
        if (found != position.cend() && found.value() != i) {
            payer[i] = found.value();
            ++waitingFor[found.value()];
        }
    }
    // The set is ordered, so begin() is the lowest tree position. Example: with cards 0, 1 and 2,
    // and card 1 paid by card 0, waitingFor is 1, 0, 0. Ready starts as {1, 2}; card 1 comes out
    // and frees card 0, so the result is 1, 0, 2.
    std::set<int> ready;
    for (int i = 0; i < cards.size(); ++i) {
        if (waitingFor[i] == 0)
            ready.insert(i);
    }
    QList<ZVAccount*> ordered;
    std::vector<bool> placed(cards.size(), false);
    while (!ready.empty()) {
        const int next = *ready.begin();
        ready.erase(ready.begin());
        ordered.append(cards[next]);
        placed[next] = true;
        if (payer[next] >= 0 && --waitingFor[payer[next]] == 0)
            ready.insert(payer[next]);
    }
    if (ordered.size() == cards.size())
        return ordered;
    QStringList looping;
    for (int i = 0; i < cards.size(); ++i) {
        if (!placed[i]) {
            ordered.append(cards[i]);
            looping.append(cards[i]->name());
        }
    }
    qCWarning(lcZVModel) << "Credit cards pay each other in a loop; taken in tree order:" << looping;
    return ordered;
}

} // namespace

QList<ZVAccount*> ZVComputationOrder::accounts(const ZVLibrary& library)
{
    QList<ZVAccount*> treeOrder;
    for (ZVAbstractAccount* node : library.flatAccounts(false)) {
        if (auto* account = dynamic_cast<ZVAccount*>(node))
            treeOrder.append(account);
    }
    return orderAccounts(treeOrder);
}

QList<ZVAccount*> ZVComputationOrder::orderAccounts(const QList<ZVAccount*>& treeOrder)
{
    QList<ZVAccount*> cards;
    QList<ZVAccount*> others;
    for (ZVAccount* account : treeOrder) {
        if (account)
            (isCard(account) ? cards : others).append(account);
    }
    // The sort must be stable: accounts whose types compare equal keep their tree order.
    std::stable_sort(others.begin(), others.end(), [](const ZVAccount* a, const ZVAccount* b) {
        return a->type()->compare(*b->type()) < 0;
    });
    return orderCards(cards) + others;
}

bool ZVComputationOrder::precedes(const ZVAbstractTransaction* a, const ZVAbstractTransaction* b, DateKey key)
{
    const QDateTime dateA = key == DateKey::ValueDate ? a->valueDate() : a->date();
    const QDateTime dateB = key == DateKey::ValueDate ? b->valueDate() : b->date();
    // Exactly one date is missing here, and a goes first if it is the one without.
    if (dateA.isValid() != dateB.isValid())
        return !dateA.isValid();
    if (dateA != dateB)
        return dateA < dateB;
    if (a->index() != b->index())
        return a->index() < b->index();
    return a->ID() < b->ID();
}

QList<ZVTransaction*> ZVComputationOrder::sortedTransactions(const QSet<ZVTransaction*>& transactions, DateKey key)
{
    // The same order as precedes(), with each date read once: comparing
    // QDateTime values inside the sort costs more than the sort itself.
    struct Keyed {
        qint64 time;
        qint64 index;
        ZVTransaction* transaction;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(transactions.size());
    for (ZVTransaction* transaction : transactions) {
        const QDateTime date = key == DateKey::ValueDate ? transaction->valueDate() : transaction->date();
        // The smallest qint64 stands for a missing date, so it sorts ahead of real dates, and two
        // missing dates fall through to index and ID.
        keyed.push_back({date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                         transaction->index(), transaction});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.index != b.index)
            return a.index < b.index;
        // std::sort does not preserve the order of equal items, so without the ID two transactions
        // with the same time and index could come out in set order.
        return a.transaction->ID() < b.transaction->ID();
    });
    QList<ZVTransaction*> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const Keyed& item : keyed)
        sorted.append(item.transaction);
    return sorted;
}

QList<ZVTransaction*> ZVComputationOrder::sortedTransactions(const ZVAbstractAccount& account, DateKey key)
{
    return sortedTransactions(account.transactions(), key);
}
