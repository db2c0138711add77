#include <QHash>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "store/QBSharedTexts.h"

namespace {

struct Draws {
    const char* name;
    std::vector<QByteArray> values; // drawn at random, with repeats
    qsizetype draws;
    bool keepsSharing;
    size_t hot = 0; // when set, every other draw is among the first hot values
};

std::vector<QByteArray> namesAndOddBytes(int count)
{
    std::vector<QByteArray> values {"Card", "Caf\xc3\xa9", "caf\xc3\xa9", "\xf0\x9f\x92\xb6 cash", "bad \xff\xfe bytes",
                                    "bad \xff\xfd bytes", QByteArray("in\0side", 7), QByteArray("in\0sidf", 7),
                                    QByteArray(QBSharedTexts::MaximumSize, 'm'), "E3F2A0B1-0C4D-4E5F-8A9B-0C1D2E3F4A5B"};
    for (int i = 0; i < count; ++i)
        values.push_back("Payment " + QByteArray::number(i)); // same heads and tails, same lengths
    return values;
}

std::vector<QByteArray> distinctIDs(int count)
{
    std::vector<QByteArray> values;
    for (int i = 0; i < count; ++i)
        values.push_back(QByteArray::number(i * 7919) + "-id");
    return values;
}

// Every answer reads as its bytes; while the texts share, a text made before
// from the same bytes is handed out again (the same storage), up to the limit;
// a column of texts that do not repeat stops sharing and drops its table.
TEST(SharedTexts, RepeatsShareTheFirstTextWhileTheColumnShares)
{
    const std::vector<Draws> cases {
        {"few values, many repeats", namesAndOddBytes(300), 20000, true},
        {"more values than the old direct-mapped slots", namesAndOddBytes(3000), 40000, true},
        {"more values than are kept", namesAndOddBytes(int(QBSharedTexts::MaximumTexts) + 2000), 120000, true, 300},
        {"every text new", distinctIDs(20000), 20000, false},
    };
    for (const Draws& draws : cases) {
        std::mt19937 random(96);
        std::uniform_int_distribution<size_t> any(0, draws.values.size() - 1);
        auto pick = [&]() { return draws.hot && random() % 2 ? any(random) % draws.hot : any(random); };
        QBSharedTexts texts;
        QHash<QByteArray, QString> kept; // the model: the first text made for each value while sharing
        for (qsizetype i = 0; i < draws.draws; ++i) {
            // An IDs-like case draws each value once, in order.
            const QByteArray& bytes = draws.keepsSharing ? draws.values[pick()] : draws.values[size_t(i)];
            const QUtf8StringView view(bytes.constData(), bytes.size());
            const bool sharing = texts.isSharing();
            QBSharedTexts::Place place;
            QString text = texts.find(view, place);
            const auto model = kept.constFind(bytes);
            if (sharing && model != kept.cend()) {
                ASSERT_FALSE(text.isNull()) << draws.name << " " << i;
                ASSERT_EQ(text.constData(), model->constData()) << draws.name << " " << i;
            } else {
                ASSERT_TRUE(text.isNull()) << draws.name << " " << i;
                text = QString::fromUtf8(bytes);
                texts.remember(place, text);
                if (sharing && kept.size() < QBSharedTexts::MaximumTexts && texts.isSharing())
                    kept.insert(bytes, text);
            }
            ASSERT_EQ(text, QString::fromUtf8(bytes)) << draws.name << " " << i;
            ASSERT_EQ(texts.count(), texts.isSharing() ? kept.size() : 0) << draws.name << " " << i;
        }
        EXPECT_EQ(texts.isSharing(), draws.keepsSharing) << draws.name;
    }
}

} // namespace
