#pragma once

#include "window/QBStandardTableCellView.h"

#include <QList>

class ZVAbstractAccount;
class ZVPerson;

// The row of the situations list: one sentence saying how much the row's person
// owes the selected persons, or is owed by them, in the row's currency.
class ZVSituationCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    using QBStandardTableCellView::QBStandardTableCellView;

    const QList<ZVPerson*>& selectedPeople() const { return selectedPeople_; }
    void setSelectedPeople(const QList<ZVPerson*>& people);
    void setObjectValue(QBRuntimeObject* object) override;
    void updateTextField();

    // The row's name alone for a zero sum or an object that is not a person;
    // otherwise "NegativeBalanceWith" / "PositiveBalanceWith" filled with the
    // name, the selected persons' names and the absolute sum.
    static QString sentence(const ZVAbstractAccount* object, const QList<ZVPerson*>& selectedPeople);
    // "A", "A and B", "A, B and C" (in the user's language).
    static QString joinedNames(const QList<ZVPerson*>& people);

private:
    QList<ZVPerson*> selectedPeople_;
};
