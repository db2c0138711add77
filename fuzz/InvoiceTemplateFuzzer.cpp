// Arbitrary bytes as an invoice template over a fixed dictionary: rendering
// always ends within its bounds, and the output stays within its limit.
#include "invoicing/ZVTemplateEngine.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>


#include <cstdint>
#include <cstdlib>

namespace {

QVariantMap variables()
{
    QVariantList items;
    for (int i = 0; i < 4; ++i)
        items.append(QVariantMap{{"title", QStringLiteral("Item <%1>").arg(i)}, {"free", i % 2 == 0}});
    return {
        {"company", QVariantMap{{"name", ZVTemplateEngine::safeText(QStringLiteral("A &amp; B"))}}},
        {"client", QVariantMap{}},
        {"items", items},
        {"number", QStringLiteral("0001")},
        {"date", QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC)},
        {"amount", QStringLiteral("€10.00")},
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QVariantMap dictionary = variables();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ZVTemplateEngine engine;
    bool stopped = false;
    engine.setErrorHandler([&stopped](const ZVTemplateError& error, bool continuing) {
        if (error.line < 0 || error.column < 0 || error.message.isEmpty())
            std::abort(); // every error says where and what
        stopped = stopped || !continuing;
    });
    const QString output = engine.processTemplate(text, dictionary);
    if (output.size() > ZVTemplateEngine::MaxOutput)
        std::abort();
    return 0;
}
