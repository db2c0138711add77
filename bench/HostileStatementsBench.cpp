// Statements built to make the readers slow or large: one record of many
// fields (10k and 80k, in XML, JSON, OFX and CSV), an XML text in many pieces
// (12,500 and 100,000), an OFX NAME of "&" without ";" (125,000 and
// 1,000,000), a run of "<" (1.25 and 10 MB) and a field far longer than any
// bank writes (16 MB, refused). Each size is 8x the one before, so linear
// readers take about 8x the time. Run one case per process
// (--benchmark_filter=WideRecord/format:1/fields:80000) for its own peak: the
// counters give the peak resident memory above the baseline taken just before
// reading, per byte of input.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/readers/ZVXMLImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVDatabaseManager.h"
#include "support/BenchMemory.h"
#include "sync/http/QBXMLDocument.h"
#include "sync/http/QBXMLNode.h"

namespace {

enum Format { XML, JSON, OFX, CSV, QIF };
// Indexed by Format, so the order must follow the enum. The same numbers are the benchmark
// arguments: format:1 is JSON.
const char* const FormatNames[] = {"XML", "JSON", "OFX", "CSV", "QIF"};

class BenchDocument : public QBDatabaseManagerDocument {};

// The readers' configurations live in a document.
class Readers {
public:
    // A failed open leaves manager_ null, which ready reports. Check that before asking for a
    // plugin, because plugin passes the manager on as it is.
    Readers()
    {
        QBError error;
        manager_ = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder_.filePath(QStringLiteral("bench.zdb"))),
                                                              &document_, false, false, &error);
    }
    ZVImportPlugin* plugin(Format format)
    {
        switch (format) {
        case XML: {
            auto* plugin = QBDatabaseObject::create<ZVXMLImportPlugin>(manager_.get());
            // Matches the t element that wideRecord and longField write around each record.
            plugin->setTransactionsPath(QStringLiteral("//t"));
            return plugin;
        }
        case JSON: {
            auto* plugin = QBDatabaseObject::create<ZVJSONImportPlugin>(manager_.get());
            plugin->setTransactionsPath(QStringLiteral("."));
            return plugin;
        }
        case OFX: return QBDatabaseObject::create<ZVOFXImportPlugin>(manager_.get());
        case CSV: return QBDatabaseObject::create<ZVCSVImportPlugin>(manager_.get());
        case QIF: return QBDatabaseObject::create<ZVQIFImportPlugin>(manager_.get());
        }
        // Reached only for a number outside the enum, which the cast from a benchmark argument
        // would let through.
        return nullptr;
    }
    bool ready() const { return manager_ != nullptr; }

private:
    // The order matters: manager_ is declared last and so destroyed first, while the document and
    // the folder it was opened with still exist.
    QTemporaryDir folder_;
    BenchDocument document_;
    std::unique_ptr<QBDatabaseManager> manager_;
};

// Builds one record whose fields all have different names. With two fields, JSON gives
// [{"f0":"v0","f1":"v1"}] and CSV gives the lines f0;f1 and v0;v1.
QByteArray wideRecord(Format format, qint64 fields)
{
    QByteArray out;
    // Room for the longest case: the XML field 79999 takes 8 + 6 + 9 = 23 bytes, just under the 24
    // allowed, and the 200 cover the enclosing elements.
    out.reserve(fields * 24 + 200);
    // Calls write with the digits of each index in turn. The writers compare them with "0" to
    // leave out the separator before the first field.
    const auto each = [fields](const std::function<void(const QByteArray&)>& write) {
        for (qint64 i = 0; i < fields; ++i)
            write(QByteArray::number(i));
    };
    switch (format) {
    case XML:
        out = "<s><t>";
        each([&out](const QByteArray& n) { out += "<f" + n + ">v" + n + "</f" + n + ">"; });
        return out + "</t></s>";
    case JSON:
        out = "[{";
        each([&out](const QByteArray& n) { out += (n == "0" ? "\"f" : ",\"f") + n + "\":\"v" + n + "\""; });
        return out + "}]";
    case OFX:
        out = "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN>";
        each([&out](const QByteArray& n) { out += "<F" + n + ">v" + n + "\n"; });
        return out + "</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    // The header must precede the values, so one pass fills two buffers that are joined at the
    // end.
    case CSV: {
        QByteArray values;
        each([&out, &values](const QByteArray& n) {
            out += (n == "0" ? "f" : ";f") + n;
            values += (n == "0" ? "v" : ";v") + n;
        });
        return out + "\n" + values + "\n";
    }
    // There is no wide form for QIF, so the result is empty and WideRecord is not registered with
    // it.
    case QIF: break;
    }
    return out;
}

// The opposite shape to wideRecord: one record with a single field of the given length, wrapped in
// the least text that each format needs.
QByteArray longField(Format format, qint64 length)
{
    const QByteArray text(length, 'x');
    switch (format) {
    case XML: return "<s><t><memo>" + text + "</memo></t></s>";
    case JSON: return "[{\"memo\": \"" + text + "\"}]";
    case OFX: return "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN><MEMO>" + text + "\n</STMTTRN>"
                     "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    case CSV: return "memo\n\"" + text + "\"\n";
    case QIF: return "!Type:Bank\nD01/02/2024\nT-1.00\nM" + text + "\n^\n";
    }
    return {};
}

void reportMemory(benchmark::State& state, double baseline, qint64 inputBytes)
{
    // VmHWM is the highest resident size Linux has recorded for the process. Taking off the
    // baseline leaves the growth since it was read.
    const double peak = BenchMemory::statusMegabytes("VmHWM") - baseline;
    state.counters["inputMB"] = double(inputBytes) / (1024.0 * 1024.0);
    state.counters["peakMBAboveBaseline"] = peak;
    // Megabytes are turned back into bytes first: a growth of 80 MB for an input of 10 MB gives 8.
    // The lower bound of 1 avoids dividing by zero on empty input.
    state.counters["peakPerInputByte"] = peak * 1024.0 * 1024.0 / double(std::max<qint64>(inputBytes, 1));
}

// Parses the data and reports time, memory and whether a transaction came out. With expectRead
// set, finding none marks the run as an error.
void readStatement(benchmark::State& state, Format format, const QByteArray& data, bool expectRead)
{
    Readers readers;
    if (!readers.ready()) {
        state.SkipWithError("cannot create the document");
        return;
    }
    ZVImportPlugin* plugin = readers.plugin(format);
    state.SetLabel(FormatNames[format]);
    // Taken after the input, the document and the plugin exist, so their memory belongs to the
    // baseline and not to the reader. Keep it the last step before the loop.
    const double baseline = BenchMemory::resetPeakMegabytes();
    bool read = false;
    for (auto _ : state) {
        const std::optional<ZVImportedAccountList> accounts = plugin->parseData(data, nullptr);
        // The order guards each step: a result, then an account in it, and only then the first
        // account's transactions.
        read = accounts && !accounts->isEmpty() && !accounts->first()->transactions().isEmpty();
        benchmark::DoNotOptimize(accounts);
    }
    if (read != expectRead && expectRead)
        state.SkipWithError("the statement was not read");
    state.counters["read"] = read ? 1 : 0;
    reportMemory(state, baseline, data.size());
}

void WideRecord(benchmark::State& state)
{
    const auto format = Format(state.range(0));
    readStatement(state, format, wideRecord(format, state.range(1)), true);
}

// No transaction is expected here, so finding none is not an error. The read counter shows the
// outcome.
void LongField(benchmark::State& state)
{
    const auto format = Format(state.range(0));
    readStatement(state, format, longField(format, state.range(1)), false);
}

// The ampersands are the whole value of NAME, ended by the line break, inside an otherwise
// ordinary statement that must still be read.
void OFXAmpersands(benchmark::State& state)
{
    const QByteArray data = "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN><NAME>"
                            + QByteArray(state.range(0), '&')
                            + "\n</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    readStatement(state, OFX, data, true);
}

// A run of "<" holds no element: none may be reserved for it.
void OFXAngleBrackets(benchmark::State& state)
{
    readStatement(state, OFX, QByteArray(state.range(0), '<'), false);
}

// "x<?p?>" repeated: each processing instruction cuts the element's text.
void XMLTextPieces(benchmark::State& state)
{
    // Each piece adds 6 bytes and the root element 7, so 100,000 pieces make 600,007 bytes of XML
    // but only 100,000 characters of text.
    QByteArray data = "<r>";
    for (qint64 i = 0; i < state.range(0); ++i)
        data += "x<?p?>";
    data += "</r>";
    const double baseline = BenchMemory::resetPeakMegabytes();
    qsizetype length = 0;
    for (auto _ : state) {
        const std::unique_ptr<QBXMLDocument> document = QBXMLDocument::documentWithXMLData(data);
        // A failed parse gives 0, which the comparison after the loop turns into an error.
        length = document ? document->rootNode()->text().size() : 0;
    }
    // Each piece holds one x, so the joined text must be as long as the number of pieces.
    if (length != state.range(0))
        state.SkipWithError("the text was not joined");
    reportMemory(state, baseline, data.size());
}

} // namespace

// One iteration per case, so the reported peak comes from a single reading. QIF is left out
// because wideRecord writes nothing for it.
BENCHMARK(WideRecord)
    ->ArgsProduct({{XML, JSON, OFX, CSV}, {10000, 80000}})
    ->ArgNames({"format", "fields"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(XMLTextPieces)->Arg(12500)->Arg(100000)->ArgName("pieces")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OFXAmpersands)->Arg(125000)->Arg(1000000)->ArgName("bytes")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OFXAngleBrackets)->Arg(1250000)->Arg(10000000)->ArgName("bytes")->Unit(benchmark::kMillisecond)->Iterations(1);
// Includes QIF, which longField can write. The size is that of the field alone; the input is
// larger by the wrapping text.
BENCHMARK(LongField)
    ->ArgsProduct({{XML, JSON, OFX, CSV, QIF}, {16 * 1024 * 1024}})
    ->ArgNames({"format", "bytes"})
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
