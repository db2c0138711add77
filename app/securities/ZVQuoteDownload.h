#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "platform/QBDecimal.h"
#include "sync/http/QBURLRequest.h"

class QBUserDefaults;
class QBXMLDocument;
class ZVSecurity;

// Fetches the quotes a security lacks from one of three quote services,
// chosen by the symbol, and merges the days later than its latest quote.
//
// Every host is a setting (https by default); answers are bounded before they
// are decoded, redirects must keep the scheme and host, the ticker is one
// percent-encoded path segment, and every failure leaves the quotes as they were.
class ZVQuoteDownload {
public:
    enum class Source { Google, Yahoo, Boursorama };
    struct Route {
        Source source = Source::Google;
        QString ticker;
        friend bool operator==(const Route&, const Route&) = default;
    };
    // One day's price read from an answer.
    struct Row {
        QDate date;
        QBDecimal value;
    };

    static inline const QString GoogleURLDefaultsKey = QStringLiteral("ZVGoogleQuotesURL");
    static inline const QString YahooPageURLDefaultsKey = QStringLiteral("ZVYahooQuotesPageURL");
    static inline const QString YahooDownloadURLDefaultsKey = QStringLiteral("ZVYahooQuotesDownloadURL");
    static inline const QString BoursoramaURLDefaultsKey = QStringLiteral("ZVBoursoramaQuotesURL");
    static inline const QString BoursoramaAPIURLDefaultsKey = QStringLiteral("ZVBoursoramaAPIURL");
    static inline const QString DownloadQuotesDefaultsKey = QStringLiteral("ZVDownloadQuotes");
    static inline const QString UserAgentDefaultsKey = QStringLiteral("ZVUserAgent");
    // Bytes of answer accepted; a longer body fails the connection.
    static constexpr qint64 MaximumAnswerSize = 16LL * 1024 * 1024;

    // The shell's defaults of the download: on, a desktop browser's user
    // agent, and each endpoint's service host; kept beside those registered.
    static void registerDefaults(QBUserDefaults* defaults);

    // "Source:ticker" names a source (exactly "Google", "Yahoo" or
    // "Boursorama"); anything else is a Google ticker as it stands.
    static Route routeForSymbol(const QString& symbol);
    // The configured base of an endpoint, or the service's own host.
    static QUrl baseURL(const QString& defaultsKey);

    static QBURLRequest googleRequest(const QUrl& base, const QString& ticker, const std::optional<QDate>& latest,
                                      bool csv);
    static QBURLRequest yahooPageRequest(const QUrl& base, const QString& ticker, const std::optional<QDate>& latest,
                                         const QString& userAgent);
    static QBURLRequest yahooDownloadRequest(const QUrl& base, const QString& ticker,
                                             const std::optional<QDate>& latest, const QString& crumb);
    static QBURLRequest boursoramaRequest(const QUrl& base, const QString& ticker, bool hasQuotes);

    // Rows of each answer; rows without a readable date or a positive price
    // are dropped, and so is every row after the first of its date.
    static QList<Row> googleCSVRows(const QByteArray& body);
    static QList<Row> googleHTMLRows(const QBXMLDocument& page);
    static QList<Row> yahooCSVRows(const QByteArray& body);
    static QList<Row> boursoramaRows(const QByteArray& body);
    // The page's live price of the ticker and its download token.
    static std::optional<QBDecimal> yahooLivePrice(const QString& page, const QString& ticker);
    static QString yahooCrumb(const QString& page);
    // Whether the live price is added as yesterday's quote: no rows, or the
    // latest 31 calendar days or more before yesterday.
    static bool addsLivePrice(const QList<Row>& rows, const QDate& yesterday);

    // Adds, without undo, the rows later than the security's latest quote.
    static void merge(ZVSecurity* security, const QList<Row>& rows);

    // The security's download, when its document and settings allow one.
    static void start(ZVSecurity* security);

private:
    static QList<Row> keptRows(QList<Row> rows);
};
