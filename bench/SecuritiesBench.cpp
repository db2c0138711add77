// Securities on an in-memory model kept in a temporary document (dates are UTC
// instants, as a document's stored dates load):
// - the positions of 10k, 100k and 1M investment operations over 50
//   securities of 5,000 quotes each, beside the floor (a plain loop adding the
//   same operations' amounts);
// - merging a 7,300-row answer into a security of 5,000 quotes;
// - a symbol change deleting 5,000 quotes in a document of 500 investment
//   accounts (counter: account invalidation notices).
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVQuoteDownload.h"
#include "securities/ZVSecurity.h"
#include "securities/ZVSecurityInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// The securities built by quotedModel and the index taken in operations both rest on this number,
// so the list always reaches as far as i % Securities can point.
constexpr int Securities = 50;
constexpr int QuotesPerSecurity = 5000;

// Members are destroyed in reverse order, so the manager goes before the temporary folder that
// holds its file. The library, currency and securities are plain pointers that this struct does
// not free.
struct Model {
    QTemporaryDir folder;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    ZVCurrency* currency = nullptr;
    QList<ZVSecurity*> securities;

    Model()
    {
        QBError error;
        manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bench.zdb")),
                                                             nullptr, false, false, &error);
        library = manager->library();
        // Switched off before any object is made, so that building thousands of quotes is not
        // recorded for undo.
        manager->undoManager()->disableUndoRegistration();
        currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
    }

    // Adds the security to the library, sets its currency, then hands over all the quotes in one
    // call. The security is also kept in the list that operations draws from.
    ZVSecurity* addSecurity(int quotes)
    {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        ZVLibrarySecurities::of(library).addSecurities({security});
        // Priced in the accounts' currency: amounts round to its two digits.
        security->setCurrency(currency);
        QList<ZVQuote*> made;
        for (int q = 0; q < quotes; ++q) {
            auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
            // One quote a day without gaps: with 5,000 quotes the last one falls on 8 September
            // 2013.
            quote->setDate(QDateTime(QDate(2000, 1, 1).addDays(q), QTime(0, 0), Qt::UTC));
            quote->setValue(QBDecimal(10 + q % 7));
            made.append(quote);
        }
        security->addQuotes(made);
        securities.append(security);
        return security;
    }
};

// Deals the operations to the securities in turn. The model needs its fifty securities beforehand,
// because the index into them is not checked here.
QList<ZVSecurityInfo::Operation> operations(const Model& model, qint64 count)
{
    QList<ZVSecurityInfo::Operation> made;
    made.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        ZVSecurityInfo::Operation operation;
        operation.security = model.securities.at(int(i % Securities));
        // Every third operation sells. As 3 does not divide 50, each security gets both kinds:
        // security 0 receives operations 0, 50 and 100, which are a buy, a sale and a buy.
        const bool sells = i % 3 == 2;
        operation.type = sells ? ZVInvestmentTransactionType::sellTransaction()
                               : ZVInvestmentTransactionType::buyTransaction();
        operation.status = ZVTransactionStatus::createdStatus();
        operation.shares = QBDecimal(1);
        // Shares stay at 1 for a sale as well; the type and the sign of the amount tell the
        // direction.
        operation.amount = QBDecimal(sells ? 12 : -10);
        operation.accountCurrency = model.currency;
        // Spreads the operations over the quoted days in ascending order. With 10,000 operations,
        // number 9,999 gives 9,999 * 5,000 / 10,000 = day 4,999, the last quoted one. With a
        // million, 200 operations share each day and only the index numbers them within it. The
        // product is computed in 64 bits because i is a qint64.
        operation.date = QDateTime(QDate(2000, 1, 1).addDays(int(i * QuotesPerSecurity / count)), QTime(0, 0), Qt::UTC);
        operation.sortDate = operation.date;
        operation.index = i;
        made.append(operation);
    }
    return made;
}

// Built on the first call and shared by both benchmarks that use it, outside their timed loops.
// The test for an empty list keeps later calls from adding another fifty securities.
Model& quotedModel()
{
    static Model model;
    if (model.securities.isEmpty()) {
        for (int s = 0; s < Securities; ++s)
            model.addSecurity(QuotesPerSecurity);
    }
    return model;
}

void PositionsOfOperations(benchmark::State& state)
{
    Model& model = quotedModel();
    const QList<ZVSecurityInfo::Operation> input = operations(model, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZVSecurityInfo::securityInfosFromOperations(input));
}

void FloorPlainAmountSum(benchmark::State& state)
{
    Model& model = quotedModel();
    const QList<ZVSecurityInfo::Operation> input = operations(model, state.range(0));
    for (auto _ : state) {
        QBDecimal sum = QBDecimal::zero();
        for (const auto& operation : input)
            sum += operation.amount;
        benchmark::DoNotOptimize(sum);
    }
}

void MergeAnswerIntoHistory(benchmark::State& state)
{
    QList<ZVQuoteDownload::Row> rows;
    // The rows start on the same day as the quotes, so 5,000 fall on days already quoted and 2,300
    // on new ones. Their prices run from 20 to 24 and never equal the stored 10 to 16.
    for (int r = 0; r < 7300; ++r)
        rows.append({QDate(2000, 1, 1).addDays(r), QBDecimal(20 + r % 5)});
    for (auto _ : state) {
        state.PauseTiming();
        // A new model each round, so that every merge starts from the same 5,000 quotes.
        Model model;
        ZVSecurity* security = model.addSecurity(QuotesPerSecurity);
        state.ResumeTiming();
        ZVQuoteDownload::merge(security, rows);
        benchmark::DoNotOptimize(security->quotes().size());
    }
}

void SymbolChangeAmongInvestmentAccounts(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Model model;
        // Each account is asked for its security infos while the clock is stopped, so that this
        // first request stays out of the measurement.
        for (int a = 0; a < 500; ++a) {
            auto* account = QBDatabaseObject::create<ZVAccount>(model.manager.get());
            account->setType(ZVAccountType::investmentAccount());
            model.library->addAccounts({account});
            (void)account->securityInfos();
        }
        ZVSecurity* security = model.addSecurity(QuotesPerSecurity);
        state.ResumeTiming();
        security->setSymbol(QStringLiteral("NEW"));
        benchmark::DoNotOptimize(security->quotes().size());
    }
}

} // namespace

// The fixed iteration count keeps the library from choosing its own number of rounds.
BENCHMARK(PositionsOfOperations)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FloorPlainAmountSum)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MergeAnswerIntoHistory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SymbolChangeAmongInvestmentAccounts)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // As the program does.
    QBClock::readSystemTimeZoneOnce();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
