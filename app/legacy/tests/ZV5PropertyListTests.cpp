/*
 * Writes metadata to binary property list data and reads it back, then gives the reader input it
 * has to refuse. Both tests go through dictionary(), which returns an optional: the first needs a
 * value equal to the source map, the second needs none, with the error filled in.
 */
#include "legacy/ZV5PropertyList.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// Every kind of value the store's metadata holds comes back as it was written; dates
// before 2001 with a fraction of a second kept their instant (they came back a
// fraction later when read through whole seconds and a separate fraction).
TEST(ZV5PropertyList, EveryKindOfValueComesBackAsWritten)
{
    // The byte array is given its length because it starts with a null byte, where a plain C
    // string would already end.
    const QVariantMap metadata = {
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qint64(-42)},
        {QStringLiteral("ratio"), 0.125},
        {QStringLiteral("name"), QStringLiteral("caf\u00e9 \u20ac")},
        {QStringLiteral("bytes"), QByteArray("\0\1\2", 3)},
        {QStringLiteral("saved"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 250), Qt::UTC)},
        {QStringLiteral("before2001"), QDateTime(QDate(2000, 12, 31), QTime(23, 58, 19, 875), Qt::UTC)},
        {QStringLiteral("long ago"), QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40, 1), Qt::UTC)},
        {QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{{QStringLiteral("k"), false}}}},
    };
    QBError error;
    const std::optional<QVariantMap> read = ZV5PropertyList::dictionary(ZV5PropertyList::binaryData(metadata), &error);
    ASSERT_TRUE(read) << error.message().toStdString();
    EXPECT_EQ(*read, metadata);
    // Compares the instants in milliseconds as well, so that a drift in this date is reported as
    // two numbers.
    EXPECT_EQ(read->value(QStringLiteral("before2001")).toDateTime().toMSecsSinceEpoch(),
              metadata.value(QStringLiteral("before2001")).toDateTime().toMSecsSinceEpoch());
}

TEST(ZV5PropertyList, RefusesWhatIsNoBoundedDictionary)
{
    QVariant deep = QStringLiteral("leaf");
    // Wraps the leaf in one more list on each turn, so it ends up 80 lists deep.
    for (int i = 0; i < 80; ++i)
        deep = QVariantList{deep};
    const QByteArray list = ZV5PropertyList::binaryData({{QStringLiteral("deep"), deep}});
    // Empty input, a header followed by no usable trailer, and data from the writer itself that is
    // refused only for its depth. All three must give the same domain, code and start of message.
    const QByteArray cases[] = {QByteArray(), QByteArray("bplist00 and nothing more, not even a trailer"), list};
    for (const QByteArray& bytes : cases) {
        QBError error;
        EXPECT_FALSE(ZV5PropertyList::dictionary(bytes, &error));
        EXPECT_EQ(error.domain(), QStringLiteral("ZV5StoreErrorDomain"));
        EXPECT_EQ(error.code(), 3);
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The store's metadata is not a property list.")))
            << error.message().toStdString();
    }
}

} // namespace
