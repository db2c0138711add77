#pragma once

#include "bank/ZVLinxoImportSupport.h"
#include "import/providers/ZVImportDataProvider.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>

class QBURLConnection;
class QBURLRequest;
class QBUserDefaults;

// Paging state of one account's direct download.
struct ZVLinxoTransactionsContext {
    qint64 page = 1;
    QVariantList transactions;
    QBDecimal balance;
    std::optional<QDateTime> firstDate;
    std::optional<QDateTime> lastDate;
};

// The data provider that reads bank accounts straight from the aggregation service: OAuth2
// log-in in the web log-in window (with state and PKCE), tokens per e-mail address in the
// keychain, the terms page when the service asks for it, bearer calls of the JSON API and the
// paged download into one JSON document for its fixed JSON plug-in. Columns "Linxo_mail" and
// "Linxo_accountInfos". Every address is https; nothing secret reaches a log.
class ZVLinxoImportDataProvider : public ZVImportDataProvider {
    QB_RUNTIME_CLASS(ZVLinxoImportDataProvider)
public:
    using ConnectionBlock = std::function<void(QBURLConnection* connection)>;
    // A null text on success.
    using ErrorHandler = std::function<void(const QString& error)>;
    using ResultHandler = std::function<void(const QVariant& result, const QString& error)>;
    using AccountsHandler = std::function<void(const ZVLinxoAccountInfoList& accounts, const QString& error)>;

    inline static const QString AuthorizationURLDefaultsKey = QStringLiteral("ZVLinxoAuthorizationURL");
    inline static const QString APIURLDefaultsKey = QStringLiteral("ZVLinxoAPIURL");
    inline static const QString EmbeddingURLDefaultsKey = QStringLiteral("ZVLinxoEmbeddingURL");
    inline static const QString RedirectURIDefaultsKey = QStringLiteral("ZVLinxoRedirectURI");
    inline static const QString ClientIDDefaultsKey = QStringLiteral("ZVLinxoClientID");
    inline static const QString ClientSecretDefaultsKey = QStringLiteral("ZVLinxoClientSecret");
    inline static const QString Scope = QStringLiteral("openid accounts_read transactions_read");
    inline static const QString TermsRequired = QStringLiteral("ACCEPT_TERMS_AND_CONDITIONS_REQUIRED");
    inline static const QString IncludedStatuses = QStringLiteral("BOOKED,PENDING,OTHER,EXPIRED,REJECTED,CANCELLED,REFUNDED");
    static constexpr qint64 TokenReuseMargin = 300;
    static constexpr int PageSize = 500;
    static constexpr int MaximumPages = 10000;
    static constexpr qint64 MaximumReplyBytes = 64LL * 1024 * 1024;

    ZVLinxoImportDataProvider();
    ~ZVLinxoImportDataProvider() override;

    static void registerDefaults(QBUserDefaults* defaults);
    // The defaults the provider reads; the standard ones unless a test sets others.
    static QBUserDefaults* userDefaults();
    static void setUserDefaults(QBUserDefaults* defaults);

    QString providerDescription() const override;

    const QString& mail() const { return mail_; }
    void setMail(const QString& mail);
    const std::optional<ZVLinxoAccountInfoList>& accountInfos() const { return accountInfos_.list(); }
    // Undoable; the same or an equal list changes nothing.
    void setAccountInfos(const ZVLinxoAccountInfos& infos);
    QString accountInfosJSON() const { return accountInfos_.JSON(); }
    void setAccountInfosJSON(const QString& text) { setAccountInfos(ZVLinxoAccountInfos::fromJSON(text)); }
    QString accountInfosDescription() const { return accountInfos_.description(); }
    // Key "accountInfos": the chosen records as runtime objects.
    QVariantList accountInfoRecords() const { return accountInfos_.records(); }

    // Keychain items under the mail; with an empty mail nothing is read or written (a write
    // then fails). A setter answers false when the keychain refused.
    QString accessToken() const;
    bool setAccessToken(const QString& token);
    // A missing item reads as 1 January 1970.
    QDateTime accessTokenExpirationDate() const;
    bool setAccessTokenExpirationDate(const QDateTime& date);
    QString refreshToken() const;
    bool setRefreshToken(const QString& token);

    QBURLConnection* connection() const { return connection_.get(); }

    QList<const QBClass*> allowedPluginClasses() const override;
    void createPlugin() override;
    void getDataWithCompletionHandler(const DataHandler& handler) override;
    QList<ZVTransaction*> createTransactionsInDatabaseManager(QBDatabaseManager* manager) override;

    // Session.
    void login(const ErrorHandler& handler, const ConnectionBlock& block = {});
    void getAccessTokenWithParameters(const QVariantMap& parameters, const ErrorHandler& handler,
                                      const ConnectionBlock& block = {});
    void acceptTerms(const ErrorHandler& handler, const ConnectionBlock& block = {});
    void callService(const QString& path, const QVariantMap& parameters, const ResultHandler& handler,
                     const ConnectionBlock& block = {});
    void loadAccounts(const AccountsHandler& handler, const ConnectionBlock& block = {});

    // Download.
    void loadCategories(const ResultHandler& handler, const ConnectionBlock& block);
    void loadTransactionsForAccounts(const ZVLinxoAccountInfoList& accounts, const QVariantMap& categories,
                                     const ResultHandler& handler, const ConnectionBlock& block);
    void loadTransactionsForAccount(const std::shared_ptr<ZVLinxoAccountInfo>& account, const QVariantMap& categories,
                                    const ResultHandler& handler, const ConnectionBlock& block);

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    struct Recovery;

    QString secret(const QString& serviceFormat) const;
    bool setSecret(const QString& value, const QString& serviceFormat);
    QString title() const;
    void logLine(const QString& text) { appendLogLine(text); }
    void openSignIn(const ErrorHandler& handler, const ConnectionBlock& block);
    void finishSignIn(const std::optional<QUrl>& url, const QString& state, const QString& verifier,
                      const ErrorHandler& handler, const ConnectionBlock& block);
    void finishTokenRequest(QBURLConnection* connection, bool failed, const QDateTime& start,
                            const ErrorHandler& handler, const ConnectionBlock& block);
    void callService(const QString& path, const QVariantMap& parameters, const ResultHandler& handler,
                     const ConnectionBlock& block, const std::shared_ptr<Recovery>& recovery);
    void finishServiceCall(QBURLConnection* connection, bool failed, const QString& path, const QVariantMap& parameters,
                           const ResultHandler& handler, const ConnectionBlock& block,
                           const std::shared_ptr<Recovery>& recovery);
    // Sends through a JSON connection kept as the provider's; the block sees it, then nothing.
    void send(const QBURLRequest& request, const ConnectionBlock& block,
              std::function<void(QBURLConnection* connection, bool failed)> reply);
    void requestPage(const std::shared_ptr<ZVLinxoAccountInfo>& account, const std::shared_ptr<ZVLinxoTransactionsContext>& context,
                     const QVariantMap& categories, const ErrorHandler& handler, const ConnectionBlock& block);
    void rewritePage(QVariantList& page, ZVLinxoTransactionsContext& context, const QVariantMap& categories) const;
    void fail(const QString& error, const DataHandler& handler);
    ConnectionBlock downloadConnectionBlock();

    static QUrl endpoint(const QString& defaultsKey, const QString& path);
    static QString setting(const QString& defaultsKey);

    QString mail_;
    ZVLinxoAccountInfos accountInfos_;
    std::shared_ptr<QBURLConnection> connection_;
};
