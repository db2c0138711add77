// Parsing generated statements of 10k, 50k and 500k transactions with the
// statement readers: OFX in its SGML and XML forms, QIF and CSV. Run one
// format and size per process (--benchmark_filter=Parse/<format>/<size>) so
// that the peak resident memory it reports above the baseline (taken after the
// file is generated and read, just before parsing) is that parse's alone. With
// ZV_KEEP_BENCH_FILES=1 the files stay and their paths are printed, so that
// other readers (ofxdump, ofxparse) can read the very same files.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "library/ZVDatabaseManager.h"

namespace {

// The values serve as indexes into FormatNames and as the first benchmark argument, so the order
// here and the order of the names must stay the same.
enum Format { OFXSGML, OFXXML, QIF, CSV };
const char* const FormatNames[] = {"OFX-SGML", "OFX-XML", "QIF", "CSV"};

class BenchDocument : public QBDatabaseManagerDocument {};

// Writes one element with its value. The XML form gets a closing tag, while in the SGML form the
// line end finishes the value. The text is not escaped, so callers must pass none with markup
// characters.
QByteArray leaf(bool xml, const char* name, const QByteArray& text)
{
    return QByteArray("<") + name + ">" + text + (xml ? QByteArray("</") + name + ">\n" : QByteArray("\n"));
}

// Gives the day as yyyyMMdd, with 28 days to a month so that every date exists, February included.
// Adding 101 and keeping the last two digits pads with a zero. For i = 400 the year is 2000 + 1,
// the month 103 gives 03 and the day 109 gives 09: 20010309. After 30 * 336 = 10,080 transactions
// the dates repeat.
QByteArray dayOf(qint64 i)
{
    return QByteArray::number(2000 + (i / 336) % 30) + QByteArray::number(101 + (i / 28) % 12).right(2)
           + QByteArray::number(101 + i % 28).right(2);
}

// Every fifth amount is positive, the others negative. The decimals run from 10 to 89, so they
// need no padding: i = 0 gives 0.10 and i = 7 gives -7.17.
QByteArray amountOf(qint64 i)
{
    return (i % 5 ? "-" : "") + QByteArray::number(i % 9973) + "." + QByteArray::number(10 + i % 90);
}

QByteArray OFXStatement(qint64 count, bool xml)
{
    QByteArray out;
    // An estimate of the size per transaction, larger for XML because of the closing tags. It
    // spares repeated growth of the buffer; a low estimate would only cost a reallocation.
    out.reserve(count * (xml ? 330 : 230) + 2000);
    out += xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
                 "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
               : "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:1252\r\n"
                 "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
    // The enclosing elements are closed in both forms; only the leaves differ, which is why one
    // body serves SGML and XML.
    out += "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS>" + leaf(xml, "CODE", "0") + leaf(xml, "SEVERITY", "INFO")
           + "</STATUS>" + leaf(xml, "DTSERVER", "20240131") + leaf(xml, "LANGUAGE", "ENG")
           + "</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS>" + leaf(xml, "TRNUID", "1") + "<STATUS>"
           + leaf(xml, "CODE", "0") + leaf(xml, "SEVERITY", "INFO") + "</STATUS><STMTRS>" + leaf(xml, "CURDEF", "USD")
           + "<BANKACCTFROM>" + leaf(xml, "BANKID", "021000021") + leaf(xml, "ACCTID", "123456789")
           + leaf(xml, "ACCTTYPE", "CHECKING") + "</BANKACCTFROM><BANKTRANLIST>" + leaf(xml, "DTSTART", "20000101")
           + leaf(xml, "DTEND", "20291231");
    for (qint64 i = 0; i < count; ++i) {
        out += "<STMTTRN>\n";
        out += leaf(xml, "TRNTYPE", i % 5 ? "DEBIT" : "CREDIT");
        out += leaf(xml, "DTPOSTED", dayOf(i) + "120000.000[-5:EST]");
        out += leaf(xml, "TRNAMT", amountOf(i));
        // Unique for each transaction, unlike the payee, which repeats every 500.
        out += leaf(xml, "FITID", "FIT" + QByteArray::number(i));
        if (i % 7 == 0)
            out += leaf(xml, "CHECKNUM", QByteArray::number(1000 + i));
        out += leaf(xml, "NAME", "PAYEE " + QByteArray::number(i % 500));
        out += leaf(xml, "MEMO", "Memo of transaction " + QByteArray::number(i));
        out += "</STMTTRN>\n";
    }
    out += "</BANKTRANLIST><LEDGERBAL>" + leaf(xml, "BALAMT", "100.00") + leaf(xml, "DTASOF", "20291231")
           + "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
    return out;
}

// Writes an account block, then one bank record per transaction, each ended by a caret line. The
// amounts and days are those of the OFX statement with the same count.
QByteArray QIFStatement(qint64 count)
{
    QByteArray out = "!Account\nNChecking\nTBank\n^\n!Type:Bank\n";
    out.reserve(count * 90);
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray day = dayOf(i);
        // Turns 20010309 into 03/09/2001, the month-first order that Parse sets on the QIF reader.
        // Change both together.
        out += "D" + day.mid(4, 2) + "/" + day.mid(6, 2) + "/" + day.left(4) + "\nT" + amountOf(i) + "\nPPAYEE "
               + QByteArray::number(i % 500) + "\nMMemo of transaction " + QByteArray::number(i) + "\nLFood\n";
        if (i % 7 == 0)
            out += "N" + QByteArray::number(1000 + i) + "\n";
        out += "^\n";
    }
    return out;
}

// No generated field contains a semicolon, a quote or a line break, so nothing is quoted.
QByteArray CSVStatement(qint64 count)
{
    QByteArray out = "Date;Amount;Payee;Memo;Category\n";
    out.reserve(count * 70);
    for (qint64 i = 0; i < count; ++i)
        out += dayOf(i) + ";" + amountOf(i) + ";PAYEE " + QByteArray::number(i % 500) + ";Memo of transaction "
               + QByteArray::number(i) + ";Food\n";
    return out;
}

QByteArray statement(Format format, qint64 count)
{
    switch (format) {
    case OFXSGML: return OFXStatement(count, false);
    case OFXXML: return OFXStatement(count, true);
    case QIF: return QIFStatement(count);
    case CSV: return CSVStatement(count);
    }
    return {};
}

// Resident and peak resident memory in kB, from /proc.
qint64 statusField(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the name match whole, so a longer field name that begins the same way is not
    // taken.
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        // True only when the line starts with the prefix. The conversion that follows skips the
        // blanks and stops at the unit. A field that is not found gives 0.
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return 0;
}

// On Linux, writing 5 here sets the peak resident size back to the current one. Without it VmHWM
// would still include the memory used to generate the statement.
void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// One folder for the whole process, holding the statements and the document. It is removed at exit
// unless the files are to be kept.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    if (qEnvironmentVariableIntValue("ZV_KEEP_BENCH_FILES") == 1)
        dir.setAutoRemove(false);
    return dir;
}

// The name combines format and count, for example QIF-10000.qif, so a statement is generated once
// per process and reused. A file that cannot be written is not reported here; Parse then fails to
// open it and skips the run.
QString fileFor(Format format, qint64 count)
{
    const QString path = folder().filePath(QStringLiteral("%1-%2.%3")
                                               .arg(QLatin1String(FormatNames[format]))
                                               .arg(count)
                                               .arg(format == QIF ? "qif" : format == CSV ? "csv" : "ofx"));
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(statement(format, count));
    }
    if (qEnvironmentVariableIntValue("ZV_KEEP_BENCH_FILES") == 1)
        std::fprintf(stderr, "%s\n", qPrintable(path));
    return path;
}

void Parse(benchmark::State& state)
{
    const auto format = Format(state.range(0));
    const qint64 count = state.range(1);
    state.SetLabel(FormatNames[format]);
    QFile file(fileFor(format, count));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("cannot write the statement");
        return;
    }
    // Read in full before the baseline is taken, so the bytes of the file do not count as the
    // parser's memory.
    const QByteArray data = file.readAll();
    // Declared before the manager that receives its address, and therefore destroyed after it.
    BenchDocument document;
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(folder().filePath(QStringLiteral("bench.zdb"))), &document, false, false, &error);
    if (!manager) {
        state.SkipWithError("cannot create the document");
        return;
    }
    ZVImportPlugin* plugin = nullptr;
    if (format == QIF) {
        plugin = QBDatabaseObject::create<ZVQIFImportPlugin>(manager.get());
        plugin->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    } else if (format == CSV) {
        plugin = QBDatabaseObject::create<ZVCSVImportPlugin>(manager.get());
    } else {
        plugin = QBDatabaseObject::create<ZVOFXImportPlugin>(manager.get());
    }
    qint64 transactions = 0;
    // The order matters: reset the peak, take the baseline, then parse.
    resetPeak();
    const qint64 baseline = statusField("VmRSS");
    qint64 peak = 0;
    for (auto _ : state) {
        const std::optional<ZVImportedAccountList> accounts = plugin->parseData(data, nullptr);
        transactions = 0;
        if (accounts) {
            for (const auto& account : *accounts)
                transactions += account->transactions().size();
        }
        // Read while the parsed accounts are still alive. Being a high-water mark, it also covers
        // memory the parser has already released.
        peak = std::max(peak, statusField("VmHWM"));
        benchmark::DoNotOptimize(accounts);
    }
    // A parse that returns nothing leaves the count at 0 and is caught here too, so a reader that
    // drops transactions cannot pass for a fast one.
    if (transactions != count)
        state.SkipWithError("not every transaction was read");
    state.counters["transactions"] = double(transactions);
    // Both values are in kB: a peak of 300,000 over a baseline of 95,200 gives 200 MB.
    state.counters["peakMBAboveBaseline"] = double(peak - baseline) / 1024.0;
    state.counters["fileMB"] = double(data.size()) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(Parse)
    ->ArgsProduct({{OFXSGML, OFXXML, QIF, CSV}, {10000, 50000, 500000}})
    ->ArgNames({"format", "size"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
