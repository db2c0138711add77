#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>

#include "store/QBDatabaseObject.h"
#include "transactions/ZVInvestmentSecurity.h"

class QBURLConnection;
class ZVCurrency;
class ZVInvestmentTransactionInfo;
class ZVLibrary;
class ZVQuote;

// An instrument held in investment accounts, with its history of quotes.
//
// Table "ZVSecurity": "name" (never empty, unique among the library's
// securities), "symbol" (may name the quote source before a colon),
// "currency" (never none after creation), "hidden" (not downloaded). The
// quotes are rows of their own naming the security, loaded with it.
class ZVSecurity : public ZVInvestmentSecurity {
    QB_RUNTIME_CLASS(ZVSecurity)
public:
    ZVSecurity();
    ~ZVSecurity() override;

    const QString& name() const final { return name_; }
    // Empty becomes the "NewSecurity" text; made unique among the library's securities.
    void setName(const QString& name);
    const QString& symbol() const { return symbol_; }
    // A new symbol deletes every quote (with tombstones) and downloads afresh;
    // undo and redo only store it, their own steps restore the quotes.
    void setSymbol(const QString& symbol);
    ZVCurrency* currency() const final { return currency_; }
    // None means the library's first currency; a change invalidates the
    // positions of every investment account. Quotes are not converted.
    void setCurrency(ZVCurrency* currency);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    // Owned, in order of arrival; each quote names this security.
    const QList<ZVQuote*>& quotes() const { return quotes_; }
    void setQuotes(const QList<ZVQuote*>& quotes);
    void addQuotes(const QList<ZVQuote*>& quotes);
    void removeQuotes(const QList<ZVQuote*>& quotes);

    // The quote with the latest date, or a placeholder of no document (no
    // date, no value) when there are none. Announced by hand as "lastQuote".
    ZVQuote* lastQuote() const;
    void invalidateLastQuote();

    // Gives the quotes of each date the IDs of the other copy's quotes of
    // that date, so that independent downloads of one day compare as one.
    void matchQuotesWithSecurity(ZVSecurity* other);

    // Starts fetching the quotes the security lacks (when it may).
    void downloadQuotes();
    QBURLConnection* downloadQuotesConnection() const { return downloadQuotesConnection_.get(); }
    void setDownloadQuotesConnection(std::shared_ptr<QBURLConnection> connection);

    QString synchronizationDescription() const override;
    // Archive keys: "name" (through setName), "symbol", "currency" (its ID,
    // resolved through setCurrency), "hidden", "quotes".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Every investment account of the library recomputes its positions.
    static void invalidateInvestmentAccounts(ZVLibrary* library);

    // The investment information naming the security; kept by the
    // information's setSecurity (which carries the undo).
    const QSet<ZVInvestmentTransactionInfo*>& investmentTransactionInfos() const { return investmentTransactionInfos_; }
    void addInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info) final { investmentTransactionInfos_.insert(info); }
    void removeInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info) final { investmentTransactionInfos_.remove(info); }

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    ZVLibrary* library() const;
    bool storesRawValues() const;
    void loadQuotes();
    void adoptQuotes(const QList<ZVQuote*>& quotes);
    void releaseQuotes(const QList<ZVQuote*>& quotes);
    void cancelDownload();
    void observeDownloadDefault();
    void downloadDefaultChanged(const QVariant& value);
    void invalidatePositions();

    QString name_;
    QString symbol_;
    ZVCurrency* currency_ = nullptr;
    bool hidden_ = false;
    QList<ZVQuote*> quotes_;
    QSet<ZVInvestmentTransactionInfo*> investmentTransactionInfos_;
    mutable ZVQuote* lastQuote_ = nullptr;
    mutable std::unique_ptr<ZVQuote> placeholderQuote_;
    std::shared_ptr<QBURLConnection> downloadQuotesConnection_;
    // Held while many quotes change at once: the accounts are invalidated once at the end.
    int invalidationsHeld_ = 0;
    bool invalidationPending_ = false;
    int defaultsObserverToken_ = 0;
    QVariant lastDownloadDefault_;
};
