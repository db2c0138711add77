#pragma once

#include <QSet>

#include "accounts/ZVAccountInfo.h"

class ZVCard;
class ZVCheckbook;

// The checking details of a bank account: one row of table
// "ZVCheckingAccountInfo", owning the account's checkbooks and payment cards
// (each names the info in its own "checkingAccountInfo" column). Every change
// of the two sets tells the account that its number completions changed.
class ZVCheckingAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVCheckingAccountInfo)
public:
    ZVCheckingAccountInfo();
    ~ZVCheckingAccountInfo() override;

    // Each operation registers its inverse and sets the members' back link;
    // the info itself counts no modification (the members do).
    QSet<ZVCheckbook*> checkbooks() const { return checkbooks_; }
    void setCheckbooks(const QSet<ZVCheckbook*>& checkbooks);
    void addCheckbooks(const QSet<ZVCheckbook*>& checkbooks);
    void removeCheckbooks(const QSet<ZVCheckbook*>& checkbooks);
    QSet<ZVCard*> cards() const { return cards_; }
    void setCards(const QSet<ZVCard*>& cards);
    void addCards(const QSet<ZVCard*>& cards);
    void removeCards(const QSet<ZVCard*>& cards);

    // The first checkbook met with that name, or none.
    ZVCheckbook* checkbookNamed(const QString& name) const;
    // Announces "numberCompletions" on the account.
    void numberCompletionsDidChange() const;

    // The info a copied checkbook or card belongs to here, found by ID. A member
    // imported ahead of its info gets none for now: it joins the info through
    // `join` once that arrives, or is deleted when no info of that ID comes.
    // Made for ZVCard and ZVCheckbook.
    template <class Member>
    static ZVCheckingAccountInfo* infoForCopiedMember(Member* member, const QString& infoID,
                                                      void (ZVCheckingAccountInfo::*join)(const QSet<Member*>&));

    // After the base's: "checkbooks" and "cards".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    QSet<ZVCheckbook*> checkbooks_;
    QSet<ZVCard*> cards_;
};
