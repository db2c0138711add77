// A 50k-transaction statement (OFX in SGML and XML form, and QIF) imported through
// the whole import session into a saved document holding 0 or 100k
// transactions: copy, fetch and parse, account mapping, unmapped values,
// creation with rules off and on, matching with and without a date window,
// finalization (the commit), the release of the scratch copy and the save.
// Each step's time is a counter (ms), beside the total, and "peak_MB" is the
// peak resident memory above the baseline taken once the document is open;
// "<step>_MB" is the resident memory above that baseline once the step is over.
// The statement is read and its transactions made on a worker of the thread pool,
// the rest on the main thread, as the import sheet does with any statement this large.
// Run one case per process (--benchmark_filter) so that the peak is that
// case's alone. ReadLargeStatement reads a 100 MB statement up to its parsed lines
// for the peak per input byte. The floors are StatementReadersBench (parsing alone) and
// StoreBench (saving new rows). The statements follow the readers' bench
// generator (same days, amounts and identifiers); with a document, half the
// statement's lines are already there. For OFX the floor beside it is libofx's
// ofxdump on the very same file, when it is installed: "ofxdump_ms" and
// "ofxdump_peak_MB" (its peak resident memory), "x_ofxdump" how many times faster
// the whole import ran than ofxdump's parse alone, and "peak_per_ofxdump" the
// import's peak over ofxdump's (both should be read from a release build).
// The save's own floor is "insert_floor_ms": the rows the save added, inserted
// again with plain sqlite3 (one prepared statement a table, one transaction) into
// the document as it was, beside "7 save_ms" (its "7a changes" and "7b write" parts).
// Both write as a document's save into its working copy does, without waiting for the
// disk: the document's file, into which that save then copies the working copy, is
// flushed by that copy.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/QBClock.h"
#include "foundation/QBProcessMemory.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedAccount.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBStringParameter.h"
#include "rules/QBRule.h"
#include "store/QBDatabaseManagerCopy.h"
#include "support/BenchRows.h"

namespace {

constexpr qint64 StatementLines = 50000;
constexpr int Rules = 20;

// The indexes stay as they were: OFX in SGML form is 0, QIF 1.
enum Format { OFX, QIF, OFXXML };
const char* const FormatNames[] = {"OFX", "QIF", "OFX-XML"};

class BenchDocument : public QBDatabaseManagerDocument {};

using BenchRows::bindText;
using BenchRows::newID;

QByteArray dayOf(qint64 i)
{
    return QByteArray::number(2000 + (i / 336) % 30) + QByteArray::number(101 + (i / 28) % 12).right(2)
           + QByteArray::number(101 + i % 28).right(2);
}

QByteArray amountOf(qint64 i)
{
    return (i % 5 ? "-" : "") + QByteArray::number(i % 9973) + "." + QByteArray::number(10 + i % 90);
}

// One element of the statement: closed in the XML form, the line end ends it in SGML.
QByteArray leaf(bool xml, const char* name, const QByteArray& text)
{
    return QByteArray("<") + name + ">" + text + (xml ? QByteArray("</") + name + ">\n" : QByteArray("\n"));
}

QByteArray OFXStatement(qint64 count, bool xml)
{
    QByteArray out = xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
                           "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
                         : "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
                           "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
    out += "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS>" + leaf(xml, "CODE", "0") + leaf(xml, "SEVERITY", "INFO") + "</STATUS>"
           + leaf(xml, "DTSERVER", "20240131") + leaf(xml, "LANGUAGE", "ENG") + "</SONRS></SIGNONMSGSRSV1>\n"
           + "<BANKMSGSRSV1><STMTTRNRS>" + leaf(xml, "TRNUID", "1") + "<STATUS>" + leaf(xml, "CODE", "0")
           + leaf(xml, "SEVERITY", "INFO") + "</STATUS><STMTRS>" + leaf(xml, "CURDEF", "USD") + "<BANKACCTFROM>"
           + leaf(xml, "BANKID", "021000021") + leaf(xml, "ACCTID", "123456789") + leaf(xml, "ACCTTYPE", "CHECKING")
           + "</BANKACCTFROM><BANKTRANLIST>" + leaf(xml, "DTSTART", "20000101") + leaf(xml, "DTEND", "20291231");
    out.reserve(count * (xml ? 330 : 230) + 2000);
    for (qint64 i = 0; i < count; ++i) {
        out += "<STMTTRN>\n";
        out += leaf(xml, "TRNTYPE", i % 5 ? "DEBIT" : "CREDIT");
        out += leaf(xml, "DTPOSTED", dayOf(i) + "120000.000[-5:EST]");
        out += leaf(xml, "TRNAMT", amountOf(i));
        out += leaf(xml, "FITID", "FIT" + QByteArray::number(i));
        out += leaf(xml, "NAME", "PAYEE " + QByteArray::number(i % 500));
        out += leaf(xml, "MEMO", "Memo of transaction " + QByteArray::number(i));
        out += "</STMTTRN>\n";
    }
    out += "</BANKTRANLIST><LEDGERBAL>" + leaf(xml, "BALAMT", "100.00") + leaf(xml, "DTASOF", "20291231")
           + "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
    return out;
}

QByteArray QIFStatement(qint64 count)
{
    QByteArray out = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n";
    out.reserve(count * 90);
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray day = dayOf(i);
        out += "D" + day.mid(4, 2) + "/" + day.mid(6, 2) + "/" + day.left(4) + "\nT" + amountOf(i) + "\nPPAYEE "
               + QByteArray::number(i % 500) + "\nMMemo of transaction " + QByteArray::number(i) + "\n^\n";
    }
    return out;
}

// Runs the work on a worker of the global pool and waits for it, as the import sheet's
// reading and creation run.
void onWorker(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
    QThreadPool::globalInstance()->waitForDone();
}

// The provider's statement read on a worker, its lines taken on this thread, as the sheet reads.
void readOnWorker(ZVImportDataProvider* provider)
{
    ZVImportDataProvider::ParsedData parsed;
    onWorker([&] { parsed = ZVImportDataProvider::parseData(provider->plugin(), provider->data()); });
    provider->takeParsedData(std::move(parsed));
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A fresh copy of a generated document, opened: each run imports into the same rows.
std::unique_ptr<ZVDatabaseManager> openRunCopy(const QString& source, QBDatabaseManagerDocument& owner)
{
    const QString path = folder().filePath(QStringLiteral("run.zdb"));
    QFile::remove(path);
    QFile::copy(source, path);
    QBError error;
    return QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &owner, false, false, &error);
}

qint64 statusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return 0;
}

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

QBParameter* text(QBDatabaseManager* manager, const QString& value)
{
    auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager);
    parameter->setString(value);
    return parameter;
}

// The model makes the library, the account and the rules; the existing
// transactions are written straight with SQLite, the first 25k of them lines
// of the statement (cleared: the session ignores them).
bool generate(const QString& path, qint64 existing)
{
    QFile::remove(path);
    QByteArray accountID;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("USD"));
        library->addCurrencies({currency});
        auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
        account->setName(QStringLiteral("Checking"));
        account->setNumber(QStringLiteral("123456789"));
        library->addAccounts({account});
        accountID = account->ID().toUtf8();
        QList<QBAbstractRule*> rules;
        for (int r = 0; r < Rules; ++r) {
            auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
            auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager.get());
            condition->setKeyPath(QStringLiteral("name"));
            condition->setOperator(QStringLiteral("BEGINSWITH[c]"));
            condition->setParameter(text(manager.get(), QStringLiteral("PAYEE %1").arg(r * 7)));
            rule->condition()->addConditions({condition});
            auto* action = QBDatabaseObject::create<QBAction>(manager.get());
            action->setName(QStringLiteral("comment"));
            action->setParameter1(text(manager.get(), QStringLiteral("value")));
            action->setParameter2(text(manager.get(), QStringLiteral("rule %1").arg(r)));
            rule->addActions({action});
            rules << rule;
        }
        library->addRules(rules);
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* split = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, "
                       "useSumOfSplits, occurrence, status, externalID) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, 1, -1, "
                       "'ZVTransactionStatus.ClearedStatus', ?)",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, usesAccountOwners) "
                       "VALUES (?, '2026-01-01 00:00:00', ?, 0, ?, 0, 0, 0, 0, 1)",
                       -1, &split, nullptr);
    for (qint64 i = 0; i < existing; ++i) {
        const bool line = i < StatementLines / 2;
        const qint64 n = line ? i : i + 7 * StatementLines;
        const QByteArray day = dayOf(n);
        const QByteArray ID = newID();
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountID);
        // A stored date is a plain day: any other text reads as no date (today).
        bindText(transaction, 3, day.left(4) + "-" + day.mid(4, 2) + "-" + day.mid(6, 2));
        sqlite3_bind_int64(transaction, 4, i);
        bindText(transaction, 5, "PAYEE " + QByteArray::number(n % 500));
        // Half of the statement's own lines carry their identifier.
        bindText(transaction, 6, line && i % 2 ? "FIT" + QByteArray::number(i) : QByteArray());
        sqlite3_step(transaction);
        sqlite3_reset(transaction);
        bindText(split, 1, newID());
        bindText(split, 2, ID);
        bindText(split, 3, amountOf(n));
        sqlite3_step(split);
        sqlite3_reset(split);
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

QString statementPath(Format format)
{
    const QString path = folder().filePath(format == OFX      ? QStringLiteral("statement.ofx")
                                           : format == OFXXML ? QStringLiteral("statement-xml.ofx")
                                                              : QStringLiteral("statement.qif"));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(format == QIF ? QIFStatement(StatementLines) : OFXStatement(StatementLines, format == OFXXML));
    }
    return path;
}

// The rows of the table that the saved document holds beyond the source's, inserted
// again into a copy of the source with one prepared statement; the inserts' time is
// added to elapsed.
void insertTableFloorMs(sqlite3* db, const char* table, QElapsedTimer& clock, qint64& elapsed)
{
    const QByteArray from = QByteArray("SELECT * FROM saved.") + table + " WHERE sqlID > (SELECT ifnull(max(sqlID), 0) FROM main."
                            + table + ")";
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, from.constData(), -1, &select, nullptr) != SQLITE_OK)
        return;
    const int columns = sqlite3_column_count(select);
    std::vector<sqlite3_value*> values;
    while (sqlite3_step(select) == SQLITE_ROW) {
        // The row id is the table's to give, as in the save.
        values.push_back(nullptr);
        for (int i = 1; i < columns; ++i)
            values.push_back(sqlite3_value_dup(sqlite3_column_value(select, i)));
    }
    sqlite3_finalize(select);
    QByteArray insert = QByteArray("INSERT INTO main.") + table + " VALUES (?";
    for (int i = 1; i < columns; ++i)
        insert += ", ?";
    insert += ")";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, insert.constData(), -1, &statement, nullptr);
    const qint64 start = clock.nsecsElapsed();
    for (size_t row = 0; statement && row < values.size(); row += size_t(columns)) {
        for (int i = 1; i < columns; ++i)
            sqlite3_bind_value(statement, i + 1, values[row + size_t(i)]);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    elapsed += clock.nsecsElapsed() - start;
    sqlite3_finalize(statement);
    for (sqlite3_value* value : values)
        sqlite3_value_free(value);
}

double insertFloorMs(const QString& saved, const QString& source)
{
    const QString path = folder().filePath(QStringLiteral("floor.zdb"));
    QFile::remove(path);
    QFile::copy(source, path);
    sqlite3* db = nullptr;
    qint64 elapsed = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        const QByteArray attach = "ATTACH DATABASE '" + saved.toUtf8().replace('\'', "''") + "' AS saved";
        QElapsedTimer clock;
        clock.start();
        if (sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr) == SQLITE_OK) {
            qint64 begin = clock.nsecsElapsed();
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            elapsed += clock.nsecsElapsed() - begin;
            insertTableFloorMs(db, "ZVTransaction", clock, elapsed);
            insertTableFloorMs(db, "ZVTransactionSplit", clock, elapsed);
            begin = clock.nsecsElapsed();
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            elapsed += clock.nsecsElapsed() - begin;
        }
    }
    sqlite3_close(db);
    QFile::remove(path);
    return double(elapsed) / 1e6;
}

// libofx's ofxdump on the file: its time and its peak resident memory (kB), once per
// file and process; none when it is not installed or fails.
struct Floor {
    double ms = 0;
    qint64 peakKB = 0;
};
std::optional<Floor> ofxdumpFloor(const QString& path)
{
    static QMap<QString, std::optional<Floor>> measured;
    if (measured.contains(path))
        return measured.value(path);
    std::optional<Floor> floor;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ofxdump"));
    if (!program.isEmpty()) {
        QProcess dump;
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        dump.start(program, {path});
        if (dump.waitForFinished(-1) && dump.exitStatus() == QProcess::NormalExit) {
            rusage children{};
            getrusage(RUSAGE_CHILDREN, &children);
            floor = Floor{double(clock.nsecsElapsed()) / 1e6, qint64(children.ru_maxrss)};
        }
    }
    measured.insert(path, floor);
    return floor;
}

// Arguments: format, existing transactions, rules on, date window on.
void Import(benchmark::State& state)
{
    const auto format = Format(state.range(0));
    const qint64 existing = state.range(1);
    const bool rules = state.range(2) != 0;
    const bool window = state.range(3) != 0;
    state.SetLabel(QStringLiteral("%1, %2 in the document, rules %3, window %4")
                       .arg(QLatin1String(FormatNames[format]))
                       .arg(existing)
                       .arg(rules ? "on" : "off")
                       .arg(window ? "on" : "off")
                       .toStdString());
    const QString statement = statementPath(format);
    // Before anything grows: a child's peak includes what it shared of this process
    // before its exec.
    const Floor floor = format == QIF ? Floor{} : ofxdumpFloor(statement).value_or(Floor{});
    const QString source = folder().filePath(QStringLiteral("document-%1.zdb").arg(existing));
    if (!QFile::exists(source) && !generate(source, existing)) {
        state.SkipWithError("cannot generate the document");
        return;
    }
    QMap<QString, double> steps;
    QMap<QString, double> resident;
    qint64 peak = 0;
    qint64 baseline = 0;
    qint64 created = 0;
    double floorMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchDocument owner;
        auto document = openRunCopy(source, owner);
        if (!document) {
            state.SkipWithError("cannot open the document");
            return;
        }
        resetPeak();
        baseline = statusField("VmRSS");
        document->setFlushesSaves(false);
        state.ResumeTiming();

        QElapsedTimer clock;
        const auto lap = [&](const QString& name) {
            steps[name] += double(clock.nsecsElapsed()) / 1e6;
            resident[name] = std::max(resident.value(name), double(statusField("VmRSS") - baseline) / 1024.0);
            clock.restart();
        };
        clock.start();
        auto copy = QB::copyDatabaseManager(*document);
        auto session = std::make_unique<ZVImportSession>(copy.get());
        session->setAnalyticsRecorder({});
        ZVURLImportDataProvider* provider = session->addStatementFile(
            statement, format == QIF ? &ZVQIFImportPlugin::staticClass() : &ZVOFXImportPlugin::staticClass());
        if (format == QIF)
            provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
        provider->plugin()->setApplyRules(rules);
        provider->plugin()->setReconcileUsingDate(window);
        lap("1 copy");
        session->getDataWithCompletionHandler({});
        readOnWorker(provider);
        lap("2 parse");
        session->mapAccounts();
        session->createAccounts();
        session->checkUnmappedValues();
        lap("3 map");
        onWorker([&] { session->createTransactions(); });
        // The worker's changes were not announced: the copy's observers hear of them now.
        copy->postObjectsDidChange();
        created = session->transactions().size();
        lap("4 create and match");
        session->finalizeDataProviders(session->dataProviders());
        lap("5 commit");
        // The import is over once committed: its scratch copy goes before the save, as when the
        // import sheet closes.
        session.reset();
        copy.reset();
        lap("6 release");
        QBError error;
        QList<QBDatabaseChange> changes = document->computeChanges();
        const double changesMs = double(clock.nsecsElapsed()) / 1e6;
        resident["7a changes"] = std::max(resident.value("7a changes"), double(statusField("VmRSS") - baseline) / 1024.0);
        if (!document->saveChanges(std::move(changes), &error)) {
            state.SkipWithError("cannot save");
            return;
        }
        steps["7a changes"] += changesMs;
        steps["7b write"] += double(clock.nsecsElapsed()) / 1e6 - changesMs;
        lap("7 save");
        peak = std::max(peak, statusField("VmHWM"));
        state.PauseTiming();
        floorMs += insertFloorMs(folder().filePath(QStringLiteral("run.zdb")), source);
        state.ResumeTiming();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    if (created != StatementLines)
        state.SkipWithError("the statement was not read whole");
    double total = 0;
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        state.counters[it.key().toStdString() + "_ms"] = it.value() / double(state.iterations());
        // "7a" and "7b" are parts of "7".
        if (it.key().at(1) == QLatin1Char(' '))
            total += it.value() / double(state.iterations());
    }
    state.counters["insert_floor_ms"] = floorMs / double(state.iterations());
    for (auto it = resident.cbegin(); it != resident.cend(); ++it)
        state.counters[it.key().toStdString() + "_MB"] = it.value();
    state.counters["peak_MB"] = double(peak - baseline) / 1024.0;
    state.counters["transactions"] = double(created);
    if (floor.ms > 0) {
        state.counters["ofxdump_ms"] = floor.ms;
        state.counters["ofxdump_peak_MB"] = double(floor.peakKB) / 1024.0;
        state.counters["x_ofxdump"] = total > 0 ? floor.ms / total : 0;
        state.counters["peak_per_ofxdump"] = floor.peakKB > 0 ? double(peak - baseline) / double(floor.peakKB) : 0;
    }
}

BENCHMARK(Import)
    ->ArgsProduct({{OFX, QIF, OFXXML}, {0, 100000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A statement of about 100 MB (OFX in SGML or XML form) read through the session, up to
// its parsed lines and the log's copy: "peak_per_input_byte" is the peak resident memory
// above the open document's over the file's size. Run one case per process.
void ReadLargeStatement(benchmark::State& state)
{
    const auto format = Format(state.range(0));
    const qint64 megabytes = state.range(1);
    const bool xml = format == OFXXML;
    state.SetLabel(QStringLiteral("%1, %2 MB").arg(QLatin1String(FormatNames[format])).arg(megabytes).toStdString());
    const QString statement = folder().filePath(QStringLiteral("large-%1-%2.ofx").arg(int(format)).arg(megabytes));
    if (!QFile::exists(statement)) {
        // The generator's lines take about 153 bytes in SGML and 205 in XML.
        const qint64 count = megabytes * 1000 * 1000 / (xml ? 205 : 153);
        QFile file(statement);
        if (!file.open(QIODevice::WriteOnly) || file.write(OFXStatement(count, xml)) < 0) {
            state.SkipWithError("cannot write the statement");
            return;
        }
    }
    const qint64 inputBytes = QFileInfo(statement).size();
    const QString source = folder().filePath(QStringLiteral("document-0.zdb"));
    if (!QFile::exists(source) && !generate(source, 0)) {
        state.SkipWithError("cannot generate the document");
        return;
    }
    qint64 peak = 0;
    qint64 baseline = 0;
    qint64 lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchDocument owner;
        auto document = openRunCopy(source, owner);
        if (!document) {
            state.SkipWithError("cannot open the document");
            return;
        }
        resetPeak();
        baseline = statusField("VmRSS");
        state.ResumeTiming();
        auto copy = QB::copyDatabaseManager(*document);
        auto session = std::make_unique<ZVImportSession>(copy.get());
        session->setAnalyticsRecorder({});
        ZVURLImportDataProvider* provider = session->addStatementFile(statement, &ZVOFXImportPlugin::staticClass());
        session->getDataWithCompletionHandler({});
        readOnWorker(provider);
        peak = std::max(peak, statusField("VmHWM"));
        lines = 0;
        if (provider->accounts()) {
            for (const auto& account : *provider->accounts())
                lines += account->transactions().size();
        }
        state.PauseTiming();
        session.reset();
        copy.reset();
        document.reset();
        state.ResumeTiming();
    }
    if (lines == 0)
        state.SkipWithError("the statement did not read");
    state.counters["input_MB"] = double(inputBytes) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = double(peak - baseline) / 1024.0;
    state.counters["peak_per_input_byte"] = double(peak - baseline) * 1024.0 / double(std::max<qint64>(inputBytes, 1));
    state.counters["transactions"] = double(lines);
}

BENCHMARK(ReadLargeStatement)
    ->ArgsProduct({{OFX, OFXXML}, {100}})
    ->ArgNames({"format", "MB"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    // As the program does at its start: a date's local time reads no zone file.
    QBClock::readSystemTimeZoneOnce();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
