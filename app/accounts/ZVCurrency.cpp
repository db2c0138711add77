/*
 * Holds one currency, keeps its code and symbol unique and its rate usable, and can refresh the
 * rate from a web service. An edited code or a change of the user setting leads to
 * updateChangeRate, which drops the running connection and, if the conditions hold, starts a new
 * one. The answer passes through takeDownloadedChangeRate into setChangeRate, which drops the
 * totals computed with the old rate. The settings observer holds a bare pointer to the currency,
 * so the destructor has to remove it. Deleting a currency first takes it out of the library's
 * list, then moves its users to the first one left.
 */
#include "accounts/ZVCurrency.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVChangeRateConnection.h"
#include "accounts/ZVLedgerDependents.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBSetExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBMainThreadHandOver.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVCurrency, QBDatabaseObject, [](QBStoredClassBuilder<ZVCurrency>& c) {
    c.table(QStringLiteral("ZVCurrency"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(10);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVCurrency::index, &ZVCurrency::setIndex)
        .archivedAs(QStringLiteral("index"));
    // Decoded through the setters, so that they are made unique in the decoding library.
    c.field({QStringLiteral("code"), QBColumnEncoding::String}, &ZVCurrency::code, &ZVCurrency::setCode)
        .synchronizedAs(QStringLiteral("Currency.code"))
        .archivedAs(QStringLiteral("code"))
        .byClass(QBStoredAspect::Decode);
    c.field({QStringLiteral("symbol"), QBColumnEncoding::String}, &ZVCurrency::symbol, &ZVCurrency::setSymbol)
        .synchronizedAs(QStringLiteral("Currency.symbol"))
        .archivedAs(QStringLiteral("symbol"))
        .byClass(QBStoredAspect::Decode);
    // Clamped while still an int, before the narrowing: 65538 would become 2 as a 16-bit value,
    // whereas here it becomes 18.
    c.field({QStringLiteral("fractionDigits"), QBColumnEncoding::Int},
            [](const ZVCurrency& currency) { return int(currency.fractionDigits()); },
            [](ZVCurrency& currency, int digits) {
                currency.setFractionDigits(std::int16_t(qBound(0, digits, int(ZVCurrency::MaxFractionDigits))));
            })
        .synchronizedAs(QStringLiteral("Currency.fractionDigits"))
        .archivedAs(QStringLiteral("fractionDigits"))
        .alsoSetBy(&ZVCurrency::setFractionDigits);
    // A missing stored rate reads as 1 (the generic read would give zero).
    c.field({QStringLiteral("changeRate"), QBColumnEncoding::Decimal}, &ZVCurrency::changeRate,
            &ZVCurrency::setChangeRate)
        .synchronizedAs(QStringLiteral("Currency.changeRate"))
        .archivedAs(QStringLiteral("changeRate"))
        .byClass(QBStoredAspect::Read);
    // Computed from two fields and not stored, so it has to name them for its observers to hear of
    // a change.
    c.property(QStringLiteral("title"), &ZVCurrency::title)
        .dependsOn({QStringLiteral("code"), QStringLiteral("symbol")});
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// Plain decimals only: digits with at most one point, no sign, exponent or words.
bool isPlainDecimal(const QString& text)
{
    // Accepts "1", "1.", "1.25" and ".5"; refuses ".", "-1", "1e3", "1,25" and an empty text.
    static const QRegularExpression pattern(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    return pattern.match(text).hasMatch();
}

// A rate's answer is a short text; more than this is no rate.
constexpr qsizetype MaximumRateTextSize = 64;

} // namespace

ZVCurrency::ZVCurrency()
{
    // The settings object lives on the main thread: a currency loaded on a
    // worker (a document opened in the background) starts following it once
    // the load has handed it over, as its library does.
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, and the currency
    // follows no setting.
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        observeChangeRatesDefault();
        return;
    }
    // The callback holds a bare this pointer, which is why the destructor withdraws it.
    QBMainThreadHandOver::keep(this, [this] { observeOnceHandedOver(); });
}

ZVCurrency::~ZVCurrency()
{
    QBMainThreadHandOver::withdraw(this);
    // Null when nothing was observed or when the settings object went first; in both cases there
    // is no observer to remove.
    if (observedDefaults_)
        observedDefaults_->removeObserver(defaultsObservation_);
    cancelChangeRateConnection();
}

void ZVCurrency::observeChangeRatesDefault()
{
    // The handler ignores the value it is given, because updateChangeRate reads the setting
    // itself: switching it off cancels a running download, switching it on can start one.
    observedDefaults_ = QBUserDefaults::standardUserDefaults();
    defaultsObservation_ = observedDefaults_->addObserver(UpdateChangeRatesDefaultsKey,
                                                          [this](const QVariant&) { updateChangeRate(); });
}

void ZVCurrency::observeOnceHandedOver()
{
    // Copies that background work keeps for itself never download.
    const QBDatabaseManager* manager = databaseManager();
    if (manager && manager->document() && !manager->isReadOnly())
        observeChangeRatesDefault();
}

ZVLibrary* ZVCurrency::library() const
{
    return ZVLibrary::libraryOf(databaseManager());
}

void ZVCurrency::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // Outside a load the setters turn the null text into a placeholder made unique, so two new
    // currencies in one library do not share a code or symbol.
    setCode(QString());
    setSymbol(QString());
}

void ZVCurrency::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

// White space goes before the comparison, so "U S D" is checked as "USD", and a text of spaces
// alone ends up as the placeholder. Without a library there are no other values to compare with,
// and the text is just normalised.
QString ZVCurrency::uniqueText(const QString& text, const QString& placeholder, const QString& key) const
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    QString value = text;
    value.remove(whiteSpace);
    if (value.isEmpty())
        value = placeholder;
    QSet<QString> taken;
    if (const ZVLibrary* root = library()) {
        for (const ZVCurrency* other : root->currencies()) {
            // The currency's own value is left out; otherwise setting its present code again would
            // give it a number.
            if (other != this)
                taken.insert(other->valueForKey(key).toString());
        }
    }
    return QB::uniqueValue(taken, value, QStringLiteral("%1%2"), QStringLiteral("(.*)([0-9]+)"));
}

bool ZVCurrency::storesRawValues() const
{
    // Undo and redo have to give back the exact earlier text, which uniqueText could number
    // differently once other currencies have changed. An import is excepted because the receiving
    // library may already hold the same code.
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

void ZVCurrency::setCode(const QString& code)
{
    const QString value = storesRawValues() ? code : uniqueText(code, QStringLiteral("???"), QStringLiteral("code"));
    // A running download was asked for with the old code, so a changed code cancels it and asks
    // again. Values stored raw start no request.
    if (setStoredValue<&ZVCurrency::setCode>(code_, value) && !storesRawValues())
        updateChangeRate();
}

void ZVCurrency::setSymbol(const QString& symbol)
{
    const QString value = storesRawValues() ? symbol : uniqueText(symbol, QStringLiteral("?"), QStringLiteral("symbol"));
    setStoredValue<&ZVCurrency::setSymbol>(symbol_, value);
}

void ZVCurrency::setFractionDigits(std::int16_t digits)
{
    setStoredValue<&ZVCurrency::setFractionDigits>(fractionDigits_,
                                                   std::clamp<std::int16_t>(digits, 0, MaxFractionDigits));
}

void ZVCurrency::setChangeRate(const QBDecimal& rate)
{
    const QBDecimal value = rate.isNaN() || rate.isNegative() ? QBDecimal::one() : rate;
    // Compared as numbers, so setting an equal rate stores nothing and invalidates nothing.
    if (value.compare(changeRate_) == 0)
        return;
    setStoredValue<&ZVCurrency::setChangeRate>(changeRate_, value);
    if (!isLoadingValues())
        invalidateValuesComputedWithChangeRate();
}

// At a rate of 1.1, 100 units count for 110 in the reference currency, at 1.2 for 120, so totals
// kept from before the change are stale. The accounts are visited whatever their own currency,
// because a group's or person's total can include amounts in this one.
void ZVCurrency::invalidateValuesComputedWithChangeRate()
{
    ZVLibrary* root = library();
    if (!root)
        return;
    for (ZVAbstractAccount* node : root->flatAccounts(true)) {
        if (dynamic_cast<ZVAccountsGroup*>(node))
            node->invalidateBalances();
        if (dynamic_cast<ZVAccountsGroup*>(node) || dynamic_cast<ZVPerson*>(node))
            node->invalidateOwnedAccountsBalance();
        node->invalidateSituations();
        if (auto* account = dynamic_cast<ZVAccount*>(node);
            account && account->type() == ZVAccountType::investmentAccount())
            account->invalidateSecurityInfos();
    }
    ZVLedgerDependents::changeRatesDidChange(*root);
}

QString ZVCurrency::title() const
{
    return QStringLiteral("%1 (%2)").arg(code_, symbol_);
}

void ZVCurrency::cancelChangeRateConnection()
{
    if (!changeRateConnection_)
        return;
    // The member is emptied before cancel() runs, so code reached from there finds no current
    // connection; the local pointer keeps the object alive until the call returns.
    std::shared_ptr<ZVChangeRateConnection> connection = std::move(changeRateConnection_);
    changeRateConnection_.reset();
    connection->cancel();
}

QUrl ZVCurrency::changeRateServiceURL(const QBUserDefaults* defaults)
{
    // The service's own setting is used as written, with its path; just the fallback below is cut
    // down to an origin.
    const QString service = defaults->stringForKey(ChangeRateServiceURLDefaultsKey);
    if (!service.isEmpty())
        return QUrl(service);
    // Without its own setting, the rates come from the account service's origin.
    const QUrl accountService(defaults->stringForKey(AccountServiceURLDefaultsKey));
    if (!accountService.isValid() || accountService.host().isEmpty())
        return {};
    QUrl origin;
    origin.setScheme(accountService.scheme());
    origin.setHost(accountService.host());
    // QUrl reports -1 for an address without a port, and setting -1 leaves the port out again.
    origin.setPort(accountService.port());
    origin.setPath(QStringLiteral("/"));
    return origin;
}

void ZVCurrency::updateChangeRate()
{
    QBDatabaseManager* manager = databaseManager();
    // Before the document is loaded, or when it is read-only, the call has no effect at all, not
    // even a cancel.
    if (!manager || !manager->document() || manager->isReadOnly() || !manager->isLoaded())
        return;
    // Comes before the remaining checks, so that a call made after the setting was switched off,
    // or after this currency became the reference, still stops a download under way.
    cancelChangeRateConnection();
    const ZVLibrary* root = library();
    // Rates are expressed in the first currency, which therefore asks for none itself.
    const ZVCurrency* reference = root ? root->firstCurrency() : nullptr;
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    if (!defaults->boolForKey(UpdateChangeRatesDefaultsKey) || !reference || reference == this || isDeleted())
        return;
    const QUrl service = changeRateServiceURL(defaults);
    if (service.isEmpty())
        return;
    const QBURLRequest request = ZVChangeRateConnection::requestForRate(service, code_, reference->code_);
    if (request.URL().isEmpty()) {
        qCWarning(lcZVModel) << "No change-rate request for" << code_ << "in" << reference->code_
                             << "(an https service and codes of 1-10 letters and digits are needed)";
        return;
    }
    // The answer can arrive after the currency is gone; the weak pointer then gives null and the
    // answer is dropped.
    QBWeakPointer<ZVCurrency> self(this);
    changeRateConnection_ = ZVChangeRateConnection::start(request, [self](QBURLConnection* connection, bool failed) {
        if (ZVCurrency* currency = self.get())
            currency->takeDownloadedChangeRate(*static_cast<ZVChangeRateConnection*>(connection), failed);
    });
}

void ZVCurrency::takeDownloadedChangeRate(const ZVChangeRateConnection& connection, bool failed)
{
    const int status = connection.response().statusCode();
    const QString text = QString::fromUtf8(connection.data()).trimmed();
    // The connection stays alive while its handler runs.
    changeRateConnection_.reset();
    // A status outside 200 to 299 keeps the old rate, even if the body would read as a number.
    if (failed || status < 200 || status > 299) {
        qCWarning(lcZVModel) << "The change rate of" << code_ << "was not downloaded (status" << status << ")"
                             << connection.error().message();
        return;
    }
    bool parsed = false;
    // The length is tested first, so a long body reaches neither the pattern nor the parser. In
    // that case parsed stays false and the check below refuses the answer.
    const QBDecimal rate = text.size() <= MaximumRateTextSize && isPlainDecimal(text)
                               ? QBDecimal::fromString(text, &parsed)
                               : QBDecimal::notANumber();
    // Zero is refused here although setChangeRate keeps it: a stored zero survives, a downloaded
    // one leaves the current rate in place.
    if (!parsed || rate.isNaN() || rate.isZero() || rate.isNegative()) {
        qCWarning(lcZVModel) << "The change-rate answer for" << code_ << "is no rate; the rate stays" << changeRate_;
        return;
    }
    // A downloaded rate is no user action: it never enters the undo history.
    QBDatabaseManager* manager = databaseManager();
    // The two calls form a pair around the setter; a return between them would leave undo
    // registration switched off.
    manager->disableUndoRegistration();
    setChangeRate(rate);
    manager->enableUndoRegistration();
}

QString ZVCurrency::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Currency")), {code_});
}

void ZVCurrency::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // A missing value travels as not-a-number, which setChangeRate turns into 1. On a new currency
    // that equals the initial rate, so the setter returns without storing.
    setChangeRate(row.decimalNumberForColumn(QStringLiteral("changeRate")).value_or(QBDecimal::notANumber()));
}

void ZVCurrency::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    setCode(coder.decodeString(QStringLiteral("code")));
    setSymbol(coder.decodeString(QStringLiteral("symbol")));
}

void ZVCurrency::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    // A plain copy ends here; an imported currency also has to take its place in the library's
    // ordered list.
    if (!isBeingImported())
        return;
    const auto* currency = dynamic_cast<const ZVCurrency*>(&source);
    ZVLibrary* root = library();
    const ZVLibrary* sourceRoot = currency ? currency->library() : nullptr;
    if (!root)
        return;
    // The source library's order guides the insertion; without a source library the list of IDs is
    // empty.
    const QStringList sourceIDs = sourceRoot ? IDsOf(sourceRoot->currencies()) : QStringList();
    root->insertCurrencyKeepingOrder(this, sourceIDs);
}

bool ZVCurrency::shouldDelete() const
{
    const ZVLibrary* root = library();
    // Holders without a currency use the library's first one, so one has to remain. Of two
    // currencies, either can go.
    if (root && root->currencies().size() == 1 && root->currencies().first() == this) {
        qCWarning(lcZVModel) << "Refusing to delete the library's only currency:" << code_;
        return false;
    }
    return true;
}

void ZVCurrency::deleteOwnedObjects(bool recordTombstone)
{
    ZVLibrary* root = library();
    // Has to come before the fallback below, which sets holders to none, meaning the first
    // currency. With EUR and USD in the list, deleting EUR makes USD the first, and the holders of
    // EUR then resolve to USD.
    if (root && index_ >= 0)
        root->removeCurrencies({this});
    cancelChangeRateConnection();
    if (root) {
        fallBackToFirstCurrency(root->flatAccounts(true), this);
        ZVLedgerDependents::currencyWillBeDeleted(*root, *this);
    }
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
