#pragma once

#include <QDateTime>

class ZVAccount;

// The manual deferred debit of a credit card whose transfer does not repeat:
// the card's spending of a period, settled by one transfer from the paying
// account broken down by category. The card side carries the refunds (one
// split per category, flagged as refund), the paying side the matching
// debits, linked split by split.
class ZVDeferredDebit {
public:
    // A card account with a paying account whose transfer does not repeat.
    static bool canMake(const ZVAccount* card);
    // Settles the card's transactions whose value date lies in [from, to]
    // (both days included), in value-date then index order; canceled ones
    // and those already transferring to the paying account are left out.
    static void make(ZVAccount* card, const QDateTime& from, const QDateTime& to);
};
