#include <gtest/gtest.h>

#include <functional>

#include "import/session/ZVSharedImportedTexts.h"

namespace {

// Each field's texts come back as the statement wrote them, read from views into a buffer
// that is overwritten after each line, past the trial and past the texts kept at most;
// a repeating field's equal texts share one string.
TEST(ZVSharedImportedTextsTest, TextsComeBackAsWrittenAndRepeatedOnesAreShared)
{
    struct Case {
        const char* field;
        std::function<QString(int line)> textOf;
        bool shares;
    };
    const Case cases[] = {
        {"payees", [](int line) { return QStringLiteral("PAYEE %1").arg(line % 500); }, true},
        {"types", [](int line) { return line % 3 ? QStringLiteral("DEBIT") : QStringLiteral("CREDIT"); }, true},
        {"memos", [](int line) { return QStringLiteral("Memo of transaction %1").arg(line); }, false},
        {"growing", [](int line) { return QStringLiteral("ID%1").arg(line / 2); }, true},
        {"non-ASCII", [](int line) { return QStringLiteral("Caf\u00e9 \U0001F600 %1").arg(line % 7); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ZVSharedImportedTexts texts;
        QHash<QString, const QChar*> first;
        for (int line = 0; line < 30000; ++line) {
            const QString written = c.textOf(line);
            QString record = QStringLiteral("<") + written + QStringLiteral(">");
            const QString text = texts.text(QStringView(record).sliced(1, written.size()));
            record.fill(u'#');
            ASSERT_EQ(text, written) << line;
            if (line >= 2048)
                continue;
            const auto seen = first.constFind(written);
            if (seen == first.cend())
                first.insert(written, text.constData());
            else if (c.shares)
                EXPECT_EQ(seen.value(), text.constData()) << line;
        }
    }
}

} // namespace
