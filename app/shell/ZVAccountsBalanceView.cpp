/*
 * Sums the money figures of a list of accounts into one currency and writes them on two badges.
 * Changes to the observed accounts, currency and defaults ask for a buffered updateBadges, while
 * switching the inverse mode computes directly. Each computation first reduces the list to its
 * top-level accounts, then converts and sums their figures into members, and last picks the person
 * or the account badges from those members. Nothing is computed while the view has no currency, so
 * setAccounts settles the currency before it requests the badges.
 */
#include "ZVAccountsBalanceView.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBBadgeView.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBColorExtensions.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"

#include <QHBoxLayout>
#include <QSet>
#include <QSpacerItem>

#include <algorithm>
#include <optional>

namespace {

// Observed on every account by observeAccounts. A new figure summed in updateBadges needs its key
// path here too, or a change to it asks for no recomputation.
const QStringList& figureKeyPaths()
{
    // Every figure a badge shows: a cleared or taxes change must not leave a badge stale.
    static const QStringList keyPaths{QStringLiteral("balance"),
                                      QStringLiteral("taxesBalance"),
                                      QStringLiteral("clearedBalance"),
                                      QStringLiteral("warningBalance"),
                                      QStringLiteral("ownedAccountsBalance"),
                                      QStringLiteral("situationsBalance"),
                                      QStringLiteral("securitiesBalance"),
                                      QStringLiteral("securitiesClearedBalance")};
    return keyPaths;
}

// Guards both the division by a rate and the use of a rate that is not a number.
bool hasRate(const QBDecimal& rate)
{
    return !rate.isNaN() && !rate.isZero();
}

// The person badge's colour (red 0.6, green 0.65, blue 0.7).
QColor personBadgeColor()
{
    return QColor::fromRgbF(0.6f, 0.65f, 0.7f, 1.0f);
}

} // namespace

ZVAccountsBalanceView::ZVAccountsBalanceView(QBUserDefaults* defaults, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
    , balanceView_(new QBBadgeView(this))
    , clearedBalanceView_(new QBBadgeView(this))
    , spacer_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(balanceView_);
    layout->addSpacerItem(spacer_);
    layout->addWidget(clearedBalanceView_);
    // Hidden until the first computation.
    balanceView_->hide();
    clearedBalanceView_->hide();
    // The tokens are kept because the callbacks capture this view and the destructor has to take
    // them back from the defaults, which the view does not own.
    for (const QString& key : {BadgeModeKey, DisplayBalanceWithoutTaxesKey})
        defaultsTokens_.push_back(defaults_->addObserver(key, [this](const QVariant&) { requestUpdateBadges(); }));
}

ZVAccountsBalanceView::~ZVAccountsBalanceView()
{
    for (const int token : defaultsTokens_)
        defaults_->removeObserver(token);
    // A buffered updateBadges may still be waiting, and its closure holds this pointer, so it has
    // to be dropped before the view goes.
    QBBufferedCaller::clearInvocationsForTarget(this);
}

// Calls updateBadges directly instead of through the buffer, so the new texts are in place when
// this returns, provided a currency is set.
void ZVAccountsBalanceView::setInverseBadgeMode(bool inverse)
{
    if (inverseBadgeMode_ == inverse)
        return;
    inverseBadgeMode_ = inverse;
    updateBadges();
}

// Only stores the pointer. The manager counts when updateCurrency falls back on the library's
// first currency, so set it before setAccounts.
void ZVAccountsBalanceView::setDatabaseManager(QBDatabaseManager* manager)
{
    databaseManager_ = manager;
}

void ZVAccountsBalanceView::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    if (accounts_ == accounts)
        return;
    // The observations belong to the old list and go before it is replaced. The buffered request
    // at the end is needed even when the currency stays the same, since setCurrency then returns
    // without asking for one.
    accountObservations_.clear();
    accounts_ = accounts;
    observeAccounts();
    updateCurrency();
    requestUpdateBadges();
}

void ZVAccountsBalanceView::observeAccounts()
{
    // Eight figures plus the currency and the destruction make ten observations an account, so
    // three accounts reserve room for 30.
    accountObservations_.reserve(size_t(accounts_.size()) * (figureKeyPaths().size() + 2));
    const auto figureChanged = [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        requestUpdateBadges();
    };
    const auto currencyChanged = [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        updateCurrency();
    };
    for (ZVAbstractAccount* account : std::as_const(accounts_)) {
        for (const QString& keyPath : figureKeyPaths())
            accountObservations_.push_back(account->observe(keyPath, figureChanged));
        accountObservations_.push_back(account->observe(QStringLiteral("currency"), currencyChanged));
        // A document closed under the view takes its accounts along: forget them all.
        accountObservations_.push_back(account->observeDestruction([this] {
            accounts_.clear();
            currency_ = nullptr;
            currencyObservations_.clear();
            accountObservations_.clear();
        }));
    }
}

// Accounts in EUR, EUR and USD have no common currency: the loop stops at the third and the
// library's first currency is taken. The same fallback serves an empty list and accounts without a
// currency. Without a library the result is null, and updateBadges then does nothing.
void ZVAccountsBalanceView::updateCurrency()
{
    ZVCurrency* common = nullptr;
    for (qsizetype i = 0; i < accounts_.size(); ++i) {
        ZVCurrency* currency = accounts_.at(i)->currency();
        if (i == 0)
            common = currency;
        else if (currency != common) {
            common = nullptr;
            break;
        }
    }
    if (!common) {
        const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager_);
        common = library ? library->firstCurrency() : nullptr;
    }
    setCurrency(common);
}

void ZVAccountsBalanceView::setCurrency(ZVCurrency* currency)
{
    if (currency_ == currency)
        return;
    currencyObservations_.clear();
    currency_ = currency;
    if (currency_) {
        const auto changed = [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { requestUpdateBadges(); };
        currencyObservations_.push_back(currency_->observe(QStringLiteral("symbol"), changed));
        currencyObservations_.push_back(currency_->observe(QStringLiteral("fractionDigits"), changed));
        // Forgetting the pointer makes updateBadges return early instead of formatting with a
        // destroyed currency.
        currencyObservations_.push_back(currency_->observeDestruction([this] {
            currency_ = nullptr;
            currencyObservations_.clear();
        }));
    }
    requestUpdateBadges();
}

void ZVAccountsBalanceView::requestUpdateBadges()
{
    QBBufferedCaller::forTarget(this).send(QStringLiteral("updateBadges"), [this] { updateBadges(); });
}

// Keeps the order of the list and drops null, deleted and repeated entries. With A and B inside
// group G, the list A, G, C gives G, C: A goes even though it comes before its group, because all
// entries are gathered before any is judged.
QList<ZVAbstractAccount*> ZVAccountsBalanceView::topLevelAccounts() const
{
    // A group selected with its members counts them once: each account's groups are
    // looked up among the listed nodes (n × depth, not every pair).
    QSet<const ZVAbstractAccount*> listed;
    listed.reserve(accounts_.size());
    for (const ZVAbstractAccount* account : accounts_)
        listed.insert(account);
    QSet<const ZVAbstractAccount*> kept;
    QList<ZVAbstractAccount*> result;
    result.reserve(accounts_.size());
    for (ZVAbstractAccount* account : accounts_) {
        if (!account || account->isDeleted() || kept.contains(account))
            continue;
        bool underListedGroup = false;
        int depth = 0;
        // Any listed ancestor counts, not just the direct parent. The depth limit ends the walk
        // even if the parent links form a loop.
        for (const ZVAccountsGroup* group = account->parentGroup(); group && depth < ZVAbstractAccount::MaxDepth;
             group = group->parentGroup(), ++depth) {
            if (listed.contains(group)) {
                underListedGroup = true;
                break;
            }
        }
        if (underListedGroup)
            continue;
        kept.insert(account);
        result.append(account);
    }
    return result;
}

// Needs a view currency, which updateBadges has checked. With a rate of 1.2 for the account's
// currency and 0.8 for the view's, the ratio is 1.5 and a figure of 100 becomes 150. An account
// without a currency is taken to be in its library's first one.
QBDecimal ZVAccountsBalanceView::convertedFigure(const QBDecimal& figure, const ZVAbstractAccount* account) const
{
    const ZVCurrency* from = account->currency();
    if (!from) {
        const ZVLibrary* library = ZVLibrary::libraryOf(account->databaseManager());
        from = library ? library->firstCurrency() : nullptr;
    }
    // A missing or zero rate on either side: the figure is added as it stands, so
    // that it never silently drops out of the total.
    if (!from || from == currency_ || !hasRate(from->changeRate()) || !hasRate(currency_->changeRate()))
        return figure;
    const QBDecimal ratio = from->changeRate() / currency_->changeRate();
    return figure.decimalNumberByMultiplyingBy(std::optional<QBDecimal>(ratio), currency_);
}

void ZVAccountsBalanceView::updateBadges()
{
    if (!currency_)
        return;
    ++updateCount_;
    const QList<ZVAbstractAccount*> kept = topLevelAccounts();

    // One warning balance applies only if all kept accounts agree on it. Values of 100, 100 and 50
    // give zero, so the badges are then coloured by sign alone.
    std::optional<QBDecimal> warning;
    bool commonWarning = !kept.isEmpty();
    for (const ZVAbstractAccount* account : kept) {
        if (!warning)
            warning = account->warningBalance();
        else if (*warning != account->warningBalance()) {
            commonWarning = false;
            break;
        }
    }
    warningBalance_ = commonWarning && warning ? *warning : QBDecimal::zero();

    QBDecimal balance, taxes, cleared, situations, securities, securitiesCleared;
    // Starts as not-a-number to tell "no account has this figure" from a true total of zero. The
    // first real figure turns it into zero before adding, and setPersonBadges leaves the text
    // empty if none came.
    QBDecimal owned = QBDecimal::notANumber();
    // A figure that is not a number is left out, so one account without it does not spoil the sum
    // of the others.
    const auto add = [this](QBDecimal& sum, const QBDecimal& figure, const ZVAbstractAccount* account) {
        if (!figure.isNaN())
            sum = sum.decimalNumberByAdding(std::optional<QBDecimal>(convertedFigure(figure, account)), currency_);
    };
    bool allPersons = !kept.isEmpty();
    for (const ZVAbstractAccount* account : kept) {
        add(balance, account->balance(), account);
        add(taxes, account->taxesBalance(), account);
        add(cleared, account->clearedBalance(), account);
        const QBDecimal ownedFigure = account->ownedAccountsBalance();
        if (!ownedFigure.isNaN()) {
            if (owned.isNaN())
                owned = QBDecimal::zero();
            add(owned, ownedFigure, account);
        }
        add(situations, account->situationsBalance(), account);
        add(securities, account->securitiesBalance(), account);
        add(securitiesCleared, account->securitiesClearedBalance(), account);
        allPersons = allPersons && account->isPerson();
    }
    balance_ = balance;
    taxesBalance_ = taxes;
    clearedBalance_ = cleared;
    ownedAccountsBalance_ = owned;
    situationsBalance_ = situations;
    securitiesBalance_ = securities;
    securitiesClearedBalance_ = securitiesCleared;

    // One account that is not a person is enough for the account badges, and an empty list gets
    // them as well. Both setters read the members stored just above, so those must be assigned
    // first.
    if (allPersons)
        setPersonBadges();
    else
        setAccountBadges();
    balanceView_->show();
    clearedBalanceView_->show();
    const bool both = !balanceView_->text().isEmpty() && !clearedBalanceView_->text().isEmpty();
    setBadgesSpacing(both ? BadgesSpacing : 0);
    // Sent last, when texts, colours and spacing are final, so that a listener measures the
    // finished view.
    emit badgesDidChange();
}

void ZVAccountsBalanceView::setPersonBadges()
{
    balanceView_->setText(ownedAccountsBalance_.isNaN() ? QString()
                                                        : QBCurrencyFormatter::formatValue(ownedAccountsBalance_, currency_));
    balanceView_->setBadgeColor(personBadgeColor());
    if (situationsBalance_.isZero()) {
        clearedBalanceView_->setText(QString());
        clearedBalanceView_->setLabel(QString());
        return;
    }
    const bool negative = situationsBalance_ < QBDecimal::zero();
    // The localized sentence carries the sign, so the amount goes in without it: -25 is formatted
    // as 25 inside the negative wording.
    const QString amount = QBCurrencyFormatter::formatValue(situationsBalance_.absoluteDecimalNumber(), currency_);
    clearedBalanceView_->setText(
        QBLocalizedString(negative ? QStringLiteral("NegativeBalance") : QStringLiteral("PositiveBalance")).arg(amount));
    clearedBalanceView_->setLabel(QString());
    clearedBalanceView_->setBadgeColor(
        QB::libraryColorNamed(negative ? QStringLiteral("Credit") : QStringLiteral("Debit"), this));
}

void ZVAccountsBalanceView::setAccountBadges()
{
    // A stored value out of range is brought to the nearest mode, for example 7 to 2. The inverse
    // mode swaps 0 and 1, while 2 already shows both badges and stays.
    qint64 mode = std::clamp<qint64>(defaults_->integerForKey(BadgeModeKey), 0, 2);
    if (inverseBadgeMode_ && mode < 2)
        mode = 1 - mode;
    std::optional<QBDecimal> main;
    if (mode != 1) {
        // A balance of 1000 with securities of 200 gives 1200, or 1150 when taxes of 50 are left
        // out.
        main = balance_.decimalNumberByAdding(std::optional<QBDecimal>(securitiesBalance_), currency_);
        if (defaults_->boolForKey(DisplayBalanceWithoutTaxesKey))
            main = main->decimalNumberBySubtracting(std::optional<QBDecimal>(taxesBalance_), currency_);
    }
    std::optional<QBDecimal> clearedFigure;
    if (mode != 0) {
        clearedFigure = clearedBalance_.decimalNumberByAdding(std::optional<QBDecimal>(securitiesClearedBalance_), currency_);
        // Happens only in mode 2: a cleared figure equal to the main one would say the same thing
        // twice, so its badge is left without text.
        if (main && *clearedFigure == *main)
            clearedFigure.reset();
    }
    const auto colorFor = [this](const std::optional<QBDecimal>& figure) {
        // The comparison is strict. With a warning balance of 100, a figure of 99 gets the debit
        // colour and 100 the credit one, as does a missing figure.
        const bool debit = figure && *figure < warningBalance_;
        const QColor color = QB::libraryColorNamed(debit ? QStringLiteral("Debit") : QStringLiteral("Credit"), this);
        return inverseBadgeMode_ ? QB::darkenedColor(color, 0.1) : color;
    };
    balanceView_->setText(main ? QBCurrencyFormatter::formatValue(*main, currency_) : QString());
    balanceView_->setBadgeColor(colorFor(main));
    clearedBalanceView_->setText(clearedFigure ? QBCurrencyFormatter::formatValue(*clearedFigure, currency_) : QString());
    clearedBalanceView_->setLabel(QBLocalizedString(QStringLiteral("ClearedBalanceInfo")));
    clearedBalanceView_->setBadgeColor(colorFor(clearedFigure));
}

void ZVAccountsBalanceView::setBadgesSpacing(int spacing)
{
    if (badgesSpacing_ == spacing)
        return;
    badgesSpacing_ = spacing;
    spacer_->changeSize(spacing, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A layout does not notice changeSize on its spacer by itself; without invalidating it the old
    // gap would remain.
    if (layout())
        layout()->invalidate();
}
