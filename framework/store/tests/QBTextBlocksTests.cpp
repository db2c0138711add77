#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "store/QBTextBlocks.h"

namespace {

// Every text reads as QString::fromUtf8 reads its bytes, ends with a zero, and
// outlives the blocks' maker.
TEST(TextBlocks, TextsReadAsTheirBytesAndOutliveTheirMaker)
{
    const std::vector<QByteArray> cases {
        "", "a", "Card", "Caf\xc3\xa9", "\xf0\x9f\x92\xb6 cash", "bad \xff\xfe bytes", QByteArray("in\0side", 7),
        "E3F2A0B1-0C4D-4E5F-8A9B-0C1D2E3F4A5B", QByteArray(QBTextBlocks::MaximumLength, 'm'),
        QByteArray(QBTextBlocks::MaximumLength + 1, 'l'), QByteArray(QBTextBlocks::BlockLength - 1, 'b')};
    std::vector<QString> made;
    {
        QBTextBlocks blocks;
        for (int round = 0; round < 40; ++round) // many blocks' worth
            for (const QByteArray& bytes : cases)
                made.push_back(blocks.fromUtf8(QUtf8StringView(bytes.constData(), bytes.size())));
    }
    for (size_t i = 0; i < made.size(); ++i) {
        const QByteArray& bytes = cases[i % cases.size()];
        const QString expected = QString::fromUtf8(bytes);
        ASSERT_EQ(made[i], expected) << i;
        ASSERT_EQ(made[i].utf16()[made[i].size()], u'\0') << i;
    }
}

// Texts that share a block stay apart whatever is done to one of them, and the
// last one left in a block may grow.
TEST(TextBlocks, ChangingATextLeavesItsNeighboursAlone)
{
    using Change = void (*)(QString&);
    const std::vector<Change> changes {
        [](QString& text) { text.append(QStringLiteral(" and more text than the room it had")); },
        [](QString& text) { text[0] = u'X'; },
        [](QString& text) { text.data()[1] = u'Y'; },
        [](QString& text) { text.resize(text.size() + 40, u'z'); },
        [](QString& text) { text.prepend(u'<'); },
        [](QString& text) { text.replace(u'e', u'E'); },
        [](QString& text) { text.truncate(1); },
        [](QString& text) { text.clear(); },
        [](QString& text) { text.squeeze(); },
    };
    for (size_t which = 0; which < changes.size(); ++which) {
        auto blocks = std::make_unique<QBTextBlocks>();
        QStringList expected;
        std::vector<QString> texts;
        for (int i = 0; i < 5; ++i) {
            const QByteArray bytes = "text " + QByteArray::number(i);
            texts.push_back(blocks->fromUtf8(QUtf8StringView(bytes)));
            expected.append(QString::fromUtf8(bytes));
        }
        changes[which](texts[2]);
        changes[which](expected[2]);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(texts[size_t(i)], expected[i]) << which << " " << i;
        // The second text, alone in its block once the others and the maker are gone.
        QString survivor = texts[1];
        texts.clear();
        blocks.reset();
        changes[which](survivor);
        changes[which](expected[1]);
        ASSERT_EQ(survivor, expected[1]) << which;
    }
}

} // namespace
