/*
 * Fills a row's text with a sentence built from its person and the selected people. A new
 * selection or a new row object leads to updateTextField, which hands both to the static sentence
 * function; that adds up the balances and uses joinedNames for the wording.
 */
#include "shell/ZVSituationCell.h"

#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"

void ZVSituationCell::setSelectedPeople(const QList<ZVPerson*>& people)
{
    // Lists compare by pointer and order, so a person renamed in place needs a direct
    // updateTextField call.
    if (people == selectedPeople_)
        return;
    selectedPeople_ = people;
    updateTextField();
}

void ZVSituationCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    updateTextField();
}

void ZVSituationCell::updateTextField()
{
    // An object that is not an account casts to null and clears the text.
    textField()->setText(sentence(dynamic_cast<const ZVAbstractAccount*>(objectValue()), selectedPeople_));
}

QString ZVSituationCell::joinedNames(const QList<ZVPerson*>& people)
{
    if (people.isEmpty())
        return {};
    if (people.size() < 2)
        return people.last()->name();
    QStringList first;
    // Stops before the last name: for A, B and C this collects "A, B", and the return adds the
    // localized "and C".
    for (qsizetype i = 0; i + 1 < people.size(); ++i)
        first.append(people.at(i)->name());
    return first.join(QStringLiteral(", "))
        + ZVModelSupport::fillFormat(QStringLiteral(" %@ %@"), {QBLocalizedString(QStringLiteral("And")), people.last()->name()});
}

QString ZVSituationCell::sentence(const ZVAbstractAccount* object, const QList<ZVPerson*>& selectedPeople)
{
    if (!object)
        return {};
    const QString name = object->name();
    if (!object->isPerson())
        return name;
    const ZVAbstractAccount::Situations situations = object->situations();
    const QBCurrencyProtocol* currency = object->currency();
    QBDecimal sum = QBDecimal::zero();
    // People without an entry count as zero: 30 and -10 give 20.
    for (ZVPerson* person : selectedPeople) {
        const auto entry = situations.constFind(person);
        if (entry != situations.constEnd())
            sum = sum.decimalNumberByAdding(entry.value(), currency);
    }
    if (sum.isNaN() || sum.isZero())
        return name;
    const QString format = QBLocalizedString(sum.isNegative() ? QStringLiteral("NegativeBalanceWith")
                                                              : QStringLiteral("PositiveBalanceWith"));
    // The chosen format expresses the sign, so -20 is passed as 20.
    return ZVModelSupport::fillFormat(format, {name, joinedNames(selectedPeople), QBCurrencyFormatter::formatValue(sum.isNegative() ? sum.oppositeDecimalNumber() : sum, currency)});
}
