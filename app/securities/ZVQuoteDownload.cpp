/*
 * Fetches daily prices for a security from Google, Yahoo or Boursorama and adds the new days as
 * quotes. A start request checks that downloading is allowed, picks the source from the symbol and
 * launches a connection; the answer is parsed into rows, filtered, and merged with undo
 * registration off. Google falls back from CSV to an HTML page, and Yahoo first needs a page for
 * the crumb its download request carries. The security holds the connection in progress, so each
 * step of a chain replaces it and the last one clears it. Handlers refer to the security weakly
 * because it may vanish before the answer comes.
 */
#include "securities/ZVQuoteDownload.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSet>
#include <QStringDecoder>
#include <QUrlQuery>

#include "foundation/QBCSVReader.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBRegularExpressionGuard.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"
#include "store/QBUndoRegistrationOff.h"
#include "sync/http/QBHTMLDocumentConnection.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBURLRequestExtensions.h"
#include "sync/http/QBURLResponse.h"
#include "sync/http/QBXMLDocument.h"
#include "sync/http/QBXMLNode.h"

namespace {

using Row = ZVQuoteDownload::Row;

// Redirects stay on the request's scheme and host; answers stay within the bound.
template <class Base>
class GuardedConnection : public Base {
public:
    using Base::Base;

    static std::shared_ptr<GuardedConnection> start(const QBURLRequest& request,
                                                    typename Base::CompletionHandler handler)
    {
        auto connection = std::make_shared<GuardedConnection>(request, std::move(handler));
        // The size bound is set before addConnection takes the connection over, so it applies from
        // the start of the answer.
        connection->setMaximumBodySize(ZVQuoteDownload::MaximumAnswerSize);
        QBURLConnection::addConnection(connection);
        return connection;
    }

protected:
    bool connectionWillSendRequest(const QUrl& redirectURL) override
    {
        const QUrl original = this->request().URL();
        // A new path on the same scheme, host and port goes on to the base class's own decision. A
        // step from https to http is refused even on the same host, and so is a change of port.
        if (redirectURL.scheme() != original.scheme() || redirectURL.host() != original.host()
            || redirectURL.port() != original.port()) {
            qCWarning(lcZVModel) << "Refusing a quote redirect to another scheme or host:" << redirectURL.host();
            return false;
        }
        return Base::connectionWillSendRequest(redirectURL);
    }
};
using QuoteConnection = GuardedConnection<QBURLConnection>;
using QuotePageConnection = GuardedConnection<QBHTMLDocumentConnection>;


// A body that is not UTF-8 counts as empty.
QString decodedText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result, and the conversion to QString is what runs it. The error
    // flag below therefore means something only after this assignment; with auto here it would be
    // asked too early.
    QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

// Reads a price written with a decimal point: with a comma as grouping, 1,234.50 becomes 1234.50.
// A letter anywhere, as in N/A, gives none before the formatter sees the text, and so does a NaN
// result. Zero and negative prices may pass here; keptRows drops them.
std::optional<QBDecimal> priceFromText(const QString& text, const QString& grouping)
{
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        if (c.isLetter())
            return std::nullopt;
    }
    QBNumberFormatter formatter;
    formatter.setDecimalSeparator(QStringLiteral("."));
    formatter.setGroupingSeparator(grouping);
    std::optional<QBDecimal> value;
    if (!formatter.getObjectValue(&value, trimmed) || !value || value->isNaN())
        return std::nullopt;
    return value;
}

// With englishMonths, names such as Mar are read as en_US whatever the user's locale is. The
// conversion back to local time keeps the day right: at UTC+2, 5 March starts at 22:00 UTC on 4
// March, and its UTC date would be one day early.
std::optional<QDate> dateFromText(const QString& text, const QString& format, bool englishMonths)
{
    const std::optional<QDateTime> parsed = englishMonths
        ? QBDateFormatter::parseString(text.trimmed(), format, QLocale(QStringLiteral("en_US")))
        : QBDateFormatter::parseString(text.trimmed(), format);
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    // Parsed as the local day's start, answered in UTC.
    return parsed->toLocalTime().date();
}

// Describes how a source lays out its text. The two field names are looked up in each row's map,
// and an empty grouping stands for prices written without a thousands separator.
struct Columns {
    QString separator;
    QString dateField;
    QString dateFormat;
    bool englishMonths = false;
    QString priceField;
    QString grouping;
};

// Turns a delimited answer into rows, in the order of the answer. A line whose date or price
// cannot be read is skipped and the others are kept, so one bad line does not cost the whole
// download.
QList<Row> rowsOfText(const QByteArray& body, const Columns& columns)
{
    const QString text = decodedText(body);
    QList<Row> rows;
    if (text.isEmpty())
        return rows;
    for (const QVariant& entry : QB::CSVRowsWithSeparator(text, columns.separator, true, false)) {
        const QVariantMap fields = entry.toMap();
        const std::optional<QDate> date = dateFromText(fields.value(columns.dateField).toString(), columns.dateFormat,
                                                       columns.englishMonths);
        const std::optional<QBDecimal> price = priceFromText(fields.value(columns.priceField).toString(), columns.grouping);
        if (date && price)
            rows.append({*date, *price});
    }
    return rows;
}

std::optional<QDate> latestQuoteDate(const ZVSecurity* security)
{
    // The last quote is dereferenced below, so a security without quotes has to leave here.
    if (security->quotes().isEmpty())
        return std::nullopt;
    return security->lastQuote()->date().date();
}

QString secondsText(const QDateTime& moment)
{
    return QString::number(moment.toSecsSinceEpoch());
}

QUrl endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    // The base path was read as decoded text and is set back the same way. A base path of /api/
    // has lost its last slash by now, which gives /api/finance/historical without a double slash.
    url.setPath(basePath + path, QUrl::DecodedMode);
    return url;
}

// The ticker as one path segment: "/" and "?" cannot leave it.
QString pathSegment(const QString& ticker)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(ticker));
}

QUrl endpointWithTicker(const QUrl& base, const QString& prefix, const QString& ticker, const QString& suffix)
{
    QUrl url = base;
    QString basePath = url.path(QUrl::FullyEncoded);
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    // The path stays in encoded form throughout: the ticker BRK/B becomes BRK%2FB and remains one
    // segment, whereas DecodedMode would escape its percent sign a second time.
    url.setPath(basePath + prefix + pathSegment(ticker) + suffix, QUrl::TolerantMode);
    return url;
}

// Gives both Yahoo requests the same period: from the start of the latest quote's day, or one year
// back without quotes, to the last second of yesterday. The latest day is thus asked for again,
// and merge drops it.
QVariantMap yahooParameters(const std::optional<QDate>& latest)
{
    const QDateTime from = latest ? QDateTime(*latest, QTime(0, 0)) : QBClock::now().addYears(-1);
    const QDateTime to = QB::today().addSecs(-1);
    return {{QStringLiteral("period1"), secondsText(from)},
            {QStringLiteral("period2"), secondsText(to)},
            {QStringLiteral("interval"), QStringLiteral("1d")},
            {QStringLiteral("filter"), QStringLiteral("history")}};
}

bool isHTTPS(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// The first group of the pattern's first match, or none; under the ICU limits.
std::optional<QString> firstGroup(const QString& text, const QString& pattern)
{
    // Wrapping the pattern makes the match span the whole text, so replacing it by $1 leaves just
    // the group. The lazy prefix makes the first occurrence win: of two crumbs abc and def in a
    // page, abc is returned.
    const QString whole = QStringLiteral("^[\\s\\S]*?") + pattern + QStringLiteral("[\\s\\S]*$");
    const std::optional<QString> replaced = qbReplaceAllMatches(text, whole, QStringLiteral("$1"));
    // Without a match the text comes back unchanged, which is how a miss is recognised.
    if (!replaced || *replaced == text)
        return std::nullopt;
    return replaced;
}

// Clears the connection held by the security, which ends the download. Handlers that do not start
// a further request come through here, with or without rows.
void finish(ZVSecurity* security)
{
    if (security)
        security->setDownloadQuotesConnection(nullptr);
}

void mergeAndFinish(ZVSecurity* security, const QList<Row>& rows)
{
    // Lives until the function returns, so the quotes that merge creates and adds register no
    // undo.
    QBUndoRegistrationOff undoOff(security->databaseManager());
    ZVQuoteDownload::merge(security, rows);
    finish(security);
}

// Second attempt for Google, asking for the same ticker and start date as an HTML page instead of
// CSV. There is no third attempt: whatever rows come out, even none, end the download.
void startGoogleFallback(ZVSecurity* security, const QString& ticker, const std::optional<QDate>& latest)
{
    const QBURLRequest request = ZVQuoteDownload::googleRequest(
        ZVQuoteDownload::baseURL(ZVQuoteDownload::GoogleURLDefaultsKey), ticker, latest, false);
    QBWeakPointer<ZVSecurity> weak(security);
    security->setDownloadQuotesConnection(
        QuotePageConnection::start(request, [weak](QBURLConnection* connection, bool failed) {
            ZVSecurity* owner = weak.get();
            if (!owner)
                return;
            QList<Row> rows;
            // The handler receives the base type; the cast holds because this request was started
            // as a QuotePageConnection. Without a document, rows stays empty and the merge adds
            // nothing.
            const auto* page = static_cast<QBXMLDocumentConnection*>(connection)->document();
            if (!failed && page)
                rows = ZVQuoteDownload::googleHTMLRows(*page);
            mergeAndFinish(owner, rows);
        }));
}

void startGoogle(ZVSecurity* security, const QString& ticker)
{
    // Taken once before the request and passed on to the fallback, so both attempts ask for the
    // same days.
    const std::optional<QDate> latest = latestQuoteDate(security);
    const QBURLRequest request = ZVQuoteDownload::googleRequest(
        ZVQuoteDownload::baseURL(ZVQuoteDownload::GoogleURLDefaultsKey), ticker, latest, true);
    QBWeakPointer<ZVSecurity> weak(security);
    security->setDownloadQuotesConnection(
        QuoteConnection::start(request, [weak, ticker, latest](QBURLConnection* connection, bool failed) {
            ZVSecurity* owner = weak.get();
            if (!owner)
                return;
            QList<Row> rows;
            if (!failed && connection->response().statusCode() == 200)
                rows = ZVQuoteDownload::googleCSVRows(connection->data());
            // A failed connection, a status other than 200 and a CSV without usable rows all lead
            // to the page. The fallback stores its own connection on the security, so finish must
            // not follow it here.
            if (rows.isEmpty()) {
                startGoogleFallback(owner, ticker, latest);
                return;
            }
            mergeAndFinish(owner, rows);
        }));
}

// Second step for Yahoo: requests the CSV with the crumb that startYahoo found in the page. The
// live price found there travels along in the handler, since its use depends on the rows that
// arrive.
void startYahooDownload(ZVSecurity* security, const QString& ticker, const std::optional<QDate>& latest,
                        const QString& crumb, const std::optional<QBDecimal>& livePrice)
{
    const QBURLRequest request = ZVQuoteDownload::yahooDownloadRequest(
        ZVQuoteDownload::baseURL(ZVQuoteDownload::YahooDownloadURLDefaultsKey), ticker, latest, crumb);
    QBWeakPointer<ZVSecurity> weak(security);
    security->setDownloadQuotesConnection(
        QuoteConnection::start(request, [weak, livePrice](QBURLConnection* connection, bool failed) {
            ZVSecurity* owner = weak.get();
            if (!owner)
                return;
            QList<Row> rows;
            if (!failed && connection->response().statusCode() == 200)
                rows = ZVQuoteDownload::yahooCSVRows(connection->data());
            // Yesterday is the last day the requested period covers, so the live price is dated to
            // it.
            const QDate yesterday = QB::today().date().addDays(-1);
            // A failed download leaves rows empty, and addsLivePrice then agrees, so the live
            // price can still become a quote by itself. If the security already has a quote for
            // yesterday or later, merge leaves it out.
            if (livePrice && !livePrice->isZero() && ZVQuoteDownload::addsLivePrice(rows, yesterday))
                rows.append({yesterday, *livePrice});
            mergeAndFinish(owner, rows);
        }));
}

// First step for Yahoo: loads the history page, reads the live price and the crumb from its text,
// and passes both to startYahooDownload.
void startYahoo(ZVSecurity* security, const QString& ticker)
{
    const std::optional<QDate> latest = latestQuoteDate(security);
    const QString userAgent = QBUserDefaults::standardUserDefaults()->stringForKey(ZVQuoteDownload::UserAgentDefaultsKey);
    const QBURLRequest request = ZVQuoteDownload::yahooPageRequest(
        ZVQuoteDownload::baseURL(ZVQuoteDownload::YahooPageURLDefaultsKey), ticker, latest, userAgent);
    // An unusable base or an empty ticker yields an empty request, and the download then ends
    // before a connection is made.
    if (!request.URL().isValid()) {
        finish(security);
        return;
    }
    QBWeakPointer<ZVSecurity> weak(security);
    security->setDownloadQuotesConnection(
        QuoteConnection::start(request, [weak, ticker, latest](QBURLConnection* connection, bool failed) {
            ZVSecurity* owner = weak.get();
            if (!owner)
                return;
            // A failed connection and a body that is not UTF-8 both count as an empty page, which
            // holds no crumb.
            const QString page = failed ? QString() : decodedText(connection->data());
            const std::optional<QBDecimal> livePrice = ZVQuoteDownload::yahooLivePrice(page, ticker);
            const QString crumb = ZVQuoteDownload::yahooCrumb(page);
            // Without a crumb there is no download request, and the live price is not used either.
            if (crumb.isEmpty()) {
                finish(owner);
                return;
            }
            startYahooDownload(owner, ticker, latest, crumb, livePrice);
        }));
}

void setBoursoramaCookieIfNeeded()
{
    const QUrl api = ZVQuoteDownload::baseURL(ZVQuoteDownload::BoursoramaAPIURLDefaultsKey);
    QNetworkCookieJar* jar = QBURLConnection::networkAccessManager()->cookieJar();
    // A cookie already held for this host is kept, so the one below is added only when the jar has
    // none to send there. The host must be known because the cookie's domain is built from it.
    if (!jar || !api.isValid() || api.host().isEmpty() || !jar->cookiesForUrl(api).isEmpty())
        return;
    QNetworkCookie cookie(QByteArrayLiteral("OBJECT_BOURSORAMA"), QByteArrayLiteral("0"));
    cookie.setPath(QStringLiteral("/"));
    // The leading dot makes the cookie valid for subdomains of the host as well.
    cookie.setDomain(QLatin1Char('.') + api.host());
    jar->insertCookie(cookie);
}

void startBoursorama(ZVSecurity* security, const QString& ticker)
{
    // Comes before the connection is started, so the jar is prepared by the time the request goes
    // out.
    setBoursoramaCookieIfNeeded();
    const QBURLRequest request = ZVQuoteDownload::boursoramaRequest(
        ZVQuoteDownload::baseURL(ZVQuoteDownload::BoursoramaURLDefaultsKey), ticker, !security->quotes().isEmpty());
    QBWeakPointer<ZVSecurity> weak(security);
    security->setDownloadQuotesConnection(
        QuoteConnection::start(request, [weak](QBURLConnection* connection, bool failed) {
            ZVSecurity* owner = weak.get();
            if (!owner)
                return;
            QList<Row> rows;
            if (!failed && connection->response().statusCode() == 200)
                rows = ZVQuoteDownload::boursoramaRows(connection->data());
            mergeAndFinish(owner, rows);
        }));
}

} // namespace

// Splits a symbol such as Yahoo:AAPL at the colon into a source and the ticker AAPL. A plain AAPL
// goes to Google, and so does NASDAQ:AAPL, whole and with its prefix, since that prefix names no
// source here. Names are compared with their case, so yahoo:AAPL also ends up at Google unsplit.
ZVQuoteDownload::Route ZVQuoteDownload::routeForSymbol(const QString& symbol)
{
    const std::optional<QBPatternMatch> match = QB::patternMatch(symbol, QStringLiteral("(.+?):(.+)"));
    if (match && match->captured.size() >= 3) {
        const QString name = match->captured.at(1);
        if (name == QLatin1String("Google"))
            return {Source::Google, match->captured.at(2)};
        if (name == QLatin1String("Yahoo"))
            return {Source::Yahoo, match->captured.at(2)};
        if (name == QLatin1String("Boursorama"))
            return {Source::Boursorama, match->captured.at(2)};
    }
    return {Source::Google, symbol};
}

namespace {
// One table feeds both registerDefaults and the fallback in baseURL, so the two cannot drift
// apart. It is built on the first call and then reused.
const QHash<QString, QString>& serviceHosts()
{
    static const QHash<QString, QString> services = {
        {ZVQuoteDownload::GoogleURLDefaultsKey, QStringLiteral("https://www.google.com")},
        {ZVQuoteDownload::YahooPageURLDefaultsKey, QStringLiteral("https://finance.yahoo.com")},
        {ZVQuoteDownload::YahooDownloadURLDefaultsKey, QStringLiteral("https://query1.finance.yahoo.com")},
        {ZVQuoteDownload::BoursoramaURLDefaultsKey, QStringLiteral("https://www.boursorama.com")},
        {ZVQuoteDownload::BoursoramaAPIURLDefaultsKey, QStringLiteral("https://api.boursorama.com")},
    };
    return services;
}
} // namespace

void ZVQuoteDownload::registerDefaults(QBUserDefaults* defaults)
{
    // Starts from the defaults already registered, so handing the whole map back below keeps the
    // entries of others.
    QVariantMap values = defaults->registeredDefaults();
    values.insert(DownloadQuotesDefaultsKey, true);
    values.insert(UserAgentDefaultsKey,
                  QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_6) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                                 "Version/14.0.1 Safari/605.1.15"));
    for (auto it = serviceHosts().cbegin(); it != serviceHosts().cend(); ++it)
        values.insert(it.key(), it.value());
    defaults->registerDefaults(values);
}

// A configured address wins, and an empty setting falls back to the table. A key outside the table
// with no setting gives an empty URL, for which the request builders return an empty request.
QUrl ZVQuoteDownload::baseURL(const QString& defaultsKey)
{
    const QHash<QString, QString>& services = serviceHosts();
    const QString configured = QBUserDefaults::standardUserDefaults()->stringForKey(defaultsKey);
    return QUrl(configured.isEmpty() ? services.value(defaultsKey) : configured);
}

QBURLRequest ZVQuoteDownload::googleRequest(const QUrl& base, const QString& ticker,
                                            const std::optional<QDate>& latest, bool csv)
{
    if (!isHTTPS(base))
        return QBURLRequest();
    QVariantMap parameters = {{QStringLiteral("q"), ticker}, {QStringLiteral("num"), QStringLiteral("200")}};
    // The latest quote of 5 March 2021 is sent as 20210305; a security without quotes sends no
    // start date.
    if (latest)
        parameters.insert(QStringLiteral("startdate"), latest->toString(QStringLiteral("yyyyMMdd")));
    if (csv)
        parameters.insert(QStringLiteral("output"), QStringLiteral("csv"));
    return QB::requestWithURLGETParameters(endpoint(base, QStringLiteral("/finance/historical")), parameters);
}

QBURLRequest ZVQuoteDownload::yahooPageRequest(const QUrl& base, const QString& ticker,
                                               const std::optional<QDate>& latest, const QString& userAgent)
{
    // The ticker is a segment of the path here, so an empty one would leave a hole in it; the
    // Google and Boursorama requests send it as a parameter instead.
    if (!isHTTPS(base) || ticker.isEmpty())
        return QBURLRequest();
    QBURLRequest request = QB::requestWithURLGETParameters(
        endpointWithTicker(base, QStringLiteral("/quote/"), ticker, QStringLiteral("/history")), yahooParameters(latest));
    if (!userAgent.isEmpty())
        request.setValue(userAgent.toUtf8(), QByteArrayLiteral("User-Agent"));
    return request;
}

QBURLRequest ZVQuoteDownload::yahooDownloadRequest(const QUrl& base, const QString& ticker,
                                                   const std::optional<QDate>& latest, const QString& crumb)
{
    if (!isHTTPS(base) || ticker.isEmpty())
        return QBURLRequest();
    // The same period as in the page request, with the crumb from that page added.
    QVariantMap parameters = yahooParameters(latest);
    parameters.insert(QStringLiteral("crumb"), crumb);
    return QB::requestWithURLGETParameters(
        endpointWithTicker(base, QStringLiteral("/v7/finance/download/"), ticker, QString()), parameters);
}

// Asks for length 365 when the security has quotes and for 7300, twenty times as much, when it has
// none. Unlike the other sources it does not use the latest date, so the answer may overlap known
// days, which merge then skips.
QBURLRequest ZVQuoteDownload::boursoramaRequest(const QUrl& base, const QString& ticker, bool hasQuotes)
{
    if (!isHTTPS(base))
        return QBURLRequest();
    const QVariantMap parameters = {{QStringLiteral("symbol"), ticker},
                                    {QStringLiteral("period"), QStringLiteral("0")},
                                    {QStringLiteral("length"), hasQuotes ? QStringLiteral("365") : QStringLiteral("7300")}};
    return QB::requestWithURLGETParameters(endpoint(base, QStringLiteral("/bourse/action/graph/ws/download")),
                                           parameters);
}

// Keeps rows with a valid date and a price above zero, at most one per day, in the order given.
// The first usable row of a day wins: prices 0, 10 and 11 for one day keep 10, because the zero is
// dropped before the day counts as seen.
QList<Row> ZVQuoteDownload::keptRows(QList<Row> rows)
{
    QList<Row> kept;
    QSet<QDate> seen;
    for (Row& row : rows) {
        if (!row.date.isValid() || row.value.isNaN() || !(row.value.compare(QBDecimal::zero()) > 0))
            continue;
        if (seen.contains(row.date))
            continue;
        seen.insert(row.date);
        kept.append(std::move(row));
    }
    return kept;
}

// Expects dates such as 05-Mar-21 with English month names, and closing prices that may group
// thousands with commas.
QList<Row> ZVQuoteDownload::googleCSVRows(const QByteArray& body)
{
    return keptRows(rowsOfText(body, {QStringLiteral(","), QStringLiteral("Date"), QStringLiteral("dd-MMM-yy"), true,
                                      QStringLiteral("Close"), QStringLiteral(",")}));
}

// Expects dates such as 2021-03-05, which need no month names, and closing prices without
// grouping.
QList<Row> ZVQuoteDownload::yahooCSVRows(const QByteArray& body)
{
    return keptRows(rowsOfText(body, {QStringLiteral(","), QStringLiteral("Date"), QStringLiteral("yyyy-MM-dd"), false,
                                      QStringLiteral("Close"), QString()}));
}

// Expects tabs between the fields, the day before the month, so that 05/03/2021 is 5 March, and
// the price in the column clot.
QList<Row> ZVQuoteDownload::boursoramaRows(const QByteArray& body)
{
    return keptRows(rowsOfText(body, {QStringLiteral("\t"), QStringLiteral("date"), QStringLiteral("dd/MM/yyyy"), false,
                                      QStringLiteral("clot"), QString()}));
}

QList<Row> ZVQuoteDownload::googleHTMLRows(const QBXMLDocument& page)
{
    QList<Row> rows;
    const auto nodes = page.nodesForXPath(QStringLiteral("//table[@class='gf-table historical_price']/tr"));
    // A query that yields no node list is treated like a page without the table.
    if (!nodes)
        return rows;
    for (const std::unique_ptr<QBXMLNode>& node : *nodes) {
        const QList<QBXMLNode*> cells = node->childrenNamed(QStringLiteral("td"));
        qsizetype priceCell = -1;
        // A row of two cells holds the date and the price; in a row of six the price is the fifth
        // cell, index 4. Rows with another number of td cells, such as a heading made of th cells,
        // are passed over.
        if (cells.size() == 2)
            priceCell = 1;
        else if (cells.size() == 6)
            priceCell = 4;
        else
            continue;
        const std::optional<QDate> date = dateFromText(cells.at(0)->text(), QStringLiteral("MMM dd, yyyy"), true);
        const std::optional<QBDecimal> price = priceFromText(cells.at(priceCell)->text(), QStringLiteral(","));
        if (date && price)
            rows.append({*date, *price});
    }
    return keptRows(rows);
}

std::optional<QBDecimal> ZVQuoteDownload::yahooLivePrice(const QString& page, const QString& ticker)
{
    if (page.isEmpty() || ticker.isEmpty())
        return std::nullopt;
    // The ticker is escaped because symbols such as ^GSPC or BRK.B contain characters that have a
    // meaning in a pattern; unescaped, the dot would match any character.
    const QString pattern = QStringLiteral("<fin-streamer .*? data-symbol=\"%1\" .*? data-field=\"regularMarketPrice\" .*? "
                                           "data-value=\"(.+?)\"")
                                .arg(qbEscapedPattern(ticker));
    const std::optional<QString> text = firstGroup(page, pattern);
    // The attribute text still has to read as a price, so a value with letters in it gives none.
    return text ? priceFromText(*text, QString()) : std::nullopt;
}

QString ZVQuoteDownload::yahooCrumb(const QString& page)
{
    if (page.isEmpty())
        return QString();
    // The page is searched as raw text and not as parsed HTML, so the ampersand before the crumb
    // is still an entity. The value runs up to the next quotation mark.
    return firstGroup(page, QStringLiteral("&amp;crumb=(.+?)\"")).value_or(QString());
}

// Lets the live price stand in only when the downloaded history is empty or ends at least 31 days
// before yesterday. With yesterday at 1 April, a newest row of 1 March is 31 days back and gives
// true, one of 2 March gives false. The rows may come in any order, since the newest date is
// searched for.
bool ZVQuoteDownload::addsLivePrice(const QList<Row>& rows, const QDate& yesterday)
{
    if (rows.isEmpty())
        return true;
    QDate latest = rows.first().date;
    for (const Row& row : rows)
        latest = std::max(latest, row.date);
    return latest.daysTo(yesterday) >= 31;
}

// Adds the days after the latest quote and leaves existing quotes untouched. With a latest quote
// of 5 March, rows for 4 and 5 March are skipped and 6 March is added. The limit is read once
// before the loop, so the order of the rows does not matter.
void ZVQuoteDownload::merge(ZVSecurity* security, const QList<Row>& rows)
{
    QBDatabaseManager* manager = security ? security->databaseManager() : nullptr;
    if (!manager || security->isDeleted())
        return;
    const std::optional<QDate> latest = latestQuoteDate(security);
    QList<ZVQuote*> added;
    // Filtered here as well because rows can have gained a live price since they were parsed.
    for (const Row& row : keptRows(rows)) {
        if (latest && row.date <= *latest)
            continue;
        auto* quote = QBDatabaseObject::create<ZVQuote>(manager);
        // Date and price are set while the quote has no owner, so the setters announce nothing;
        // the security receives all new quotes together in the one call below.
        quote->setDate(QDateTime(row.date, QTime(0, 0)));
        quote->setValue(row.value);
        added.append(quote);
    }
    if (!added.isEmpty())
        security->addQuotes(added);
}

// Replaces a running download by a new one and returns without waiting for the answer. Nothing
// happens, not even a cancellation, without a database or when it has no document, is read-only or
// is not loaded yet.
void ZVQuoteDownload::start(ZVSecurity* security)
{
    QBDatabaseManager* manager = security ? security->databaseManager() : nullptr;
    if (!manager || !manager->document() || manager->isReadOnly() || !manager->isLoaded())
        return;
    // The old download is stopped before the checks below, so a call for a security that was
    // hidden or lost its symbol ends it without starting another.
    if (QBURLConnection* running = security->downloadQuotesConnection())
        running->cancel();
    security->setDownloadQuotesConnection(nullptr);
    const bool allowed = QBUserDefaults::standardUserDefaults()->boolForKey(DownloadQuotesDefaultsKey);
    if (!allowed || security->symbol().isEmpty() || security->isHidden() || security->isDeleted())
        return;
    const Route route = routeForSymbol(security->symbol());
    // Each of these functions stores its connection on the security, and the rows arrive later
    // through the handler.
    switch (route.source) {
    case Source::Google:
        startGoogle(security, route.ticker);
        break;
    case Source::Yahoo:
        startYahoo(security, route.ticker);
        break;
    case Source::Boursorama:
        startBoursorama(security, route.ticker);
        break;
    }
}
