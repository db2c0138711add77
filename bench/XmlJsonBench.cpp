// XML statements of 10k and 100k transactions: parse, "//transaction", and a tree per
// result; and a 50 MB JSON reply read into values. The floors: xmlReadMemory alone for
// XML, nlohmann's own parse into its json type for JSON. Peak RSS is printed per run
// (run one benchmark per process with --benchmark_filter for a clean figure).
#include "sync/http/QBJSONSerialization.h"
#include "sync/http/QBXMLDocument.h"
#include "sync/http/QBXMLNode.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <nlohmann/json.hpp>

#include <QRandomGenerator>

#include <sys/resource.h>

#include <map>

namespace {

// Compares the program's XML and JSON readers with the bare library parsers on generated input.
// The texts come from fixed seeds and are built once, on first use, then held in static storage.
// Each benchmark fetches its text before its timing loop, so generation is not counted, and the
// floor and the reader get identical bytes. After the loop each one reports its throughput and the
// peak memory of the process.
QByteArray statement(int transactions)
{
    QRandomGenerator random(7);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<statement xmlns=\"urn:zelvano:statement\">\n"
                     " <account id=\"CHK-1\" currency=\"EUR\">\n";
    for (int index = 0; index < transactions; ++index) {
        // The upper bound of bounded is exclusive, so months run 1 to 12 and days 1 to 28, which
        // exist in every month. Numbers are not zero-padded: March 7 is written 2024-3-7. The
        // escaped ampersand and the CDATA section make the parser handle more than plain text.
        xml += "  <transaction id=\"" + QByteArray::number(index) + "\">\n   <date>2024-"
               + QByteArray::number(random.bounded(1, 13)) + "-" + QByteArray::number(random.bounded(1, 29))
               + "</date>\n   <amount>" + QByteArray::number(random.bounded(-50000, 50000)) + ".25</amount>\n"
               + "   <payee>Payee " + QByteArray::number(random.bounded(500)) + " &amp; Co</payee>\n"
               + "   <memo><![CDATA[memo " + QByteArray::number(index) + "]]></memo>\n  </transaction>\n";
    }
    return xml + " </account>\n</statement>\n";
}

const QByteArray& statementOf(int transactions)
{
    // A std::map keeps its elements in place when others are added, so a reference returned for
    // one size stays valid after another size is built.
    static std::map<int, QByteArray> cache;
    auto found = cache.find(transactions);
    if (found == cache.end())
        found = cache.emplace(transactions, statement(transactions)).first;
    return found->second;
}

const QByteArray& jsonReply()
{
    static const QByteArray reply = [] {
        QByteArray text = "{\"transactions\":[";
        QRandomGenerator random(11);
        // The size is tested before each record, so the text passes 50,000,000 bytes by at most
        // one record, plus the closing brackets.
        for (int index = 0; text.size() < 50 * 1000 * 1000; ++index) {
            if (index)
                text += ',';
            text += "{\"id\":" + QByteArray::number(index) + ",\"amount\":"
                    + QByteArray::number(random.bounded(-500000, 500000)) + ".17,\"payee\":\"Payee "
                    + QByteArray::number(random.bounded(500)) + "\",\"booked\":true,\"tags\":[\"a\",\"b\"]}";
        }
        return text + "]}";
    }();
    return reply;
}

// On Linux ru_maxrss is in kilobytes, so 204800 is shown as 200. It is a high-water mark that
// never falls during the process, and it includes the cached input texts.
void reportPeak(benchmark::State& state)
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_XmlReadMemoryFloor(benchmark::State& state)
{
    const QByteArray& xml = statementOf(int(state.range(0)));
    for (auto _ : state) {
        // RECOVER lets the parser build a tree despite errors and NONET forbids network access.
        // The caller owns the returned tree, so it is freed in every iteration and that cost is
        // part of the floor.
        xmlDoc* document = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_RECOVER | XML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
    reportPeak(state);
}

void BM_XmlDocumentQueryAndTrees(benchmark::State& state)
{
    const QByteArray& xml = statementOf(int(state.range(0)));
    for (auto _ : state) {
        auto document = QBXMLDocument::documentWithXMLData(xml);
        auto transactions = document->nodesForXPath(QStringLiteral("//transaction"));
        // Summing the text lengths gives the reads a result that DoNotOptimize can hold on to, so
        // the compiler cannot drop the work.
        qsizetype texts = 0;
        for (const auto& transaction : *transactions)
            texts += transaction->valueForPath(QStringLiteral("amount")).size();
        benchmark::DoNotOptimize(texts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
    reportPeak(state);
}

void BM_XmlDocumentRelativeQueries(benchmark::State& state)
{
    // Each result used as the context of a relative expression: one subtree copy each.
    const QByteArray& xml = statementOf(int(state.range(0)));
    for (auto _ : state) {
        auto document = QBXMLDocument::documentWithXMLData(xml);
        auto transactions = document->nodesForXPath(QStringLiteral("//transaction"));
        qsizetype found = 0;
        for (const auto& transaction : *transactions)
            found += qsizetype(document->nodesForXPath(QStringLiteral("./amount"), transaction->node())->size());
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
    reportPeak(state);
}

void BM_JsonNlohmannFloor(benchmark::State& state)
{
    const QByteArray& reply = jsonReply();
    for (auto _ : state) {
        // With its default arguments parse throws on malformed input, so the generated reply has
        // to be valid JSON.
        nlohmann::json value = nlohmann::json::parse(reply.constBegin(), reply.constEnd());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
    reportPeak(state);
}

void BM_JsonIntoValues(benchmark::State& state)
{
    const QByteArray& reply = jsonReply();
    for (auto _ : state) {
        std::optional<QVariant> value = QBJSONSerialization::JSONObjectWithData(reply);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
    reportPeak(state);
}

} // namespace

BENCHMARK(BM_XmlReadMemoryFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDocumentQueryAndTrees)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDocumentRelativeQueries)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// No Arg here, since the reply has one fixed size and the JSON benchmarks never read state.range.
BENCHMARK(BM_JsonNlohmannFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonIntoValues)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
