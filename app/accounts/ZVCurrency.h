#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

#include "platform/QBCurrencyProtocol.h"
#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class QBUserDefaults;
class ZVChangeRateConnection;
class ZVLibrary;

// One currency of a document: code, symbol, decimal places and change rate.
// The library keeps them in one ordered list whose first member is the
// reference currency; a change rate is the value of one unit in it.
//
// Table "ZVCurrency": "index", "code", "symbol", "fractionDigits", "changeRate".
// Code and symbol hold no white space and are unique among the library's
// currencies ("???", "???2", ...); fractionDigits stays within 0-18; the rate is
// never missing nor negative (zero is kept).
class ZVCurrency : public QBDatabaseObject, public QBCurrencyProtocol {
    QB_RUNTIME_CLASS(ZVCurrency)
public:
    // User default: download the rates of every currency but the first.
    static inline const QString UpdateChangeRatesDefaultsKey = QStringLiteral("ZVUpdateChangeRates");
    // User default: the https address of the change-rate service (empty: no requests).
    static inline const QString ChangeRateServiceURLDefaultsKey = QStringLiteral("ZVChangeRateServiceURL");
    static inline const QString AccountServiceURLDefaultsKey = QStringLiteral("ZVAccountServiceURL");
    // The rate service's address: its own setting, else the account service's
    // scheme, host and port; empty when neither is set.
    static QUrl changeRateServiceURL(const QBUserDefaults* defaults);
    static constexpr std::int16_t MaxFractionDigits = 18;

    ZVCurrency();
    ~ZVCurrency() override;

    qint64 index() const { return index_; }
    // The list's numbering: a modification, no undo.
    void setIndex(qint64 index);

    QString code() const override { return code_; }
    // White space removed, empty becomes "???", made unique by a number ("%@%ld"
    // over the greedy "(.*)([0-9]+)": "EUR12" continues at "EUR13"); a new code
    // refreshes the rate.
    void setCode(const QString& code);
    QString symbol() const override { return symbol_; }
    // As setCode, with "?" for an empty symbol and no refresh.
    void setSymbol(const QString& symbol);
    std::int16_t fractionDigits() const override { return fractionDigits_; }
    // Clamped to 0-18.
    void setFractionDigits(std::int16_t digits);
    QBDecimal changeRate() const override { return changeRate_; }
    // Not-a-number (none) or below zero becomes 1; zero is kept. Drops the
    // totals computed with the old rate (groups, persons, situations,
    // securities, budget periods, invoices); the accounts' own balances stay.
    void setChangeRate(const QBDecimal& rate);

    // "code (symbol)".
    QString title() const;

    // Starts, or cancels, the download of this currency's rate relative to the
    // library's first currency (see ZVCurrency.cpp for the rules of the answer).
    void updateChangeRate();
    ZVChangeRateConnection* changeRateConnection() const { return changeRateConnection_.get(); }

    QString synchronizationDescription() const override;
    // Archive keys: "index", "code", "symbol", "fractionDigits", "changeRate";
    // code and symbol are decoded through their setters.
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Every holder that names the deleted currency takes none (the library's first).
    template <class Holder>
    static void fallBackToFirstCurrency(const QList<Holder*>& holders, const ZVCurrency* deleted)
    {
        for (Holder* holder : holders) {
            if (holder && holder->currency() == deleted)
                holder->setCurrency(nullptr);
        }
    }

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    bool shouldDelete() const override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    ZVLibrary* library() const;
    // Normalised and made unique among the other currencies' values at the key.
    QString uniqueText(const QString& text, const QString& placeholder, const QString& key) const;
    // Values read, copied, or given back by undo and redo are stored as they
    // come (an import still goes through the rules).
    bool storesRawValues() const;
    void invalidateValuesComputedWithChangeRate();
    void cancelChangeRateConnection();
    void takeDownloadedChangeRate(const ZVChangeRateConnection& connection, bool failed);
    void observeChangeRatesDefault();
    // On the main thread, for a currency made on a worker: follows the setting
    // once its manager is known to belong to a writable document.
    void observeOnceHandedOver();

    qint64 index_ = 0;
    QString code_;
    QString symbol_;
    std::int16_t fractionDigits_ = 2;
    QBDecimal changeRate_ = QBDecimal::one();
    std::shared_ptr<ZVChangeRateConnection> changeRateConnection_;
    // The settings object belongs to the application object, which may go first.
    QPointer<QBUserDefaults> observedDefaults_;
    int defaultsObservation_ = 0;
};
