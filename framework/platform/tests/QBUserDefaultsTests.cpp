/*
 * Checks stored and registered user defaults against an INI file in a temporary folder. A lookup
 * answers the stored value if there is one and the registered one otherwise. Tests that care about
 * the disk call synchronize and then open a second QBUserDefaults on the same path. The rest
 * covers conversion in the typed getters, observers, registration from several threads, and
 * objects archived into a value.
 */
#include "platform/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// GoogleTest builds a new fixture for each test, so no test sees another's file. The folder goes
// with the fixture, after the test's local QBUserDefaults objects are destroyed.
class UserDefaults : public testing::Test {
protected:
    QString file() const { return dir.filePath("defaults.ini"); }
    QTemporaryDir dir;
};

TEST_F(UserDefaults, RegisteredValuesShowUntilWrittenAndAreNeverStored)
{
    {
        QBUserDefaults defaults(file());
        defaults.registerDefaults({{"QBShowWelcomeWindow", true}, {"QBUserInterfaceSize", 2}});
        EXPECT_TRUE(defaults.boolForKey("QBShowWelcomeWindow"));
        EXPECT_EQ(defaults.integerForKey("QBUserInterfaceSize"), 2);
        EXPECT_FALSE(defaults.hasStoredValue("QBShowWelcomeWindow"));

        defaults.setBool(false, "QBShowWelcomeWindow");
        defaults.setInteger(3, "QBUserInterfaceSize");
        EXPECT_FALSE(defaults.boolForKey("QBShowWelcomeWindow"));
        ASSERT_TRUE(defaults.synchronize());
    }
    {
        // Read back from disk: the stored texts come back as the registered types.
        QBUserDefaults defaults(file());
        // Registered values are not in the file, so they are registered again. They also give the
        // types: the INI file holds text, and the bool and the integer registered here turn it
        // back into false and 3.
        defaults.registerDefaults({{"QBShowWelcomeWindow", true}, {"QBUserInterfaceSize", 2}});
        EXPECT_EQ(defaults.objectForKey("QBShowWelcomeWindow"), QVariant(false));
        EXPECT_EQ(defaults.objectForKey("QBUserInterfaceSize"), QVariant(qlonglong(3)));

        defaults.removeObjectForKey("QBShowWelcomeWindow");
        // Removing the stored false uncovers the registered true.
        EXPECT_TRUE(defaults.boolForKey("QBShowWelcomeWindow"));
        ASSERT_TRUE(defaults.synchronize());
    }
    // Plain QSettings shows what is really in the file: the removed key and the registered values
    // must be absent, which leaves the one written size.
    QSettings raw(file(), QSettings::IniFormat);
    EXPECT_EQ(raw.allKeys(), QStringList{"QBUserInterfaceSize"});
}

TEST_F(UserDefaults, TypedGettersConvertAndRefuseWrongKinds)
{
    QBUserDefaults defaults(file());
    defaults.setObject("YES", "text-yes");
    defaults.setObject("12.7", "text-number");
    defaults.setObject(QVariantList{"a", 1}, "mixed-list");
    defaults.setObject(QStringList{"a", "b"}, "texts");
    defaults.setObject(QStringList{"only"}, "one-text");
    defaults.setObject(QByteArray("\x01\x02", 2), "bytes");

    EXPECT_TRUE(defaults.boolForKey("text-yes"));
    // The fraction is cut off, not rounded: 12.7 gives 12.
    EXPECT_EQ(defaults.integerForKey("text-number"), 12);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("text-number"), 12.7);
    // Text that is no number reads as 0, even though the same text reads as true for a bool.
    EXPECT_EQ(defaults.integerForKey("text-yes"), 0);
    // One item that is not text refuses the whole list; the "a" in it is not returned alone.
    EXPECT_TRUE(defaults.stringArrayForKey("mixed-list").isEmpty());
    EXPECT_EQ(defaults.stringArrayForKey("texts"), (QStringList{"a", "b"}));
    EXPECT_EQ(defaults.dataForKey("bytes"), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(defaults.dataForKey("texts").isEmpty());
    EXPECT_EQ(defaults.stringForKey("missing"), QString());
    EXPECT_FALSE(defaults.boolForKey("missing"));

    ASSERT_TRUE(defaults.synchronize());
    QBUserDefaults reread(file());
    EXPECT_EQ(reread.dataForKey("bytes"), QByteArray("\x01\x02", 2));
    EXPECT_EQ(reread.stringArrayForKey("texts"), (QStringList{"a", "b"}));
    // The file keeps a one-item list as a plain text: it still reads back as the list.
    EXPECT_EQ(reread.stringArrayForKey("one-text"), QStringList{"only"});
    EXPECT_EQ(reread.arrayForKey("one-text"), QVariantList{"only"});
}

TEST_F(UserDefaults, ObserversHearOnlyRealChangesOfTheirKey)
{
    QBUserDefaults defaults(file());
    defaults.registerDefaults({{"size", 2}});
    QVariantList heard;
    QStringList signalled;
    const int token = defaults.addObserver("size", [&](const QVariant& v) { heard.append(v); });
    QObject::connect(&defaults, &QBUserDefaults::valueChanged,
                     [&](const QString& key, const QVariant&) { signalled.append(key); });

    defaults.setInteger(2, "size"); // same effective value
    defaults.setInteger(3, "size");
    defaults.setObject("x", "other");
    defaults.removeObjectForKey("size"); // back to the registered 2
    defaults.removeObjectForKey("size"); // nothing stored any more
    defaults.removeObserver(token);
    defaults.setInteger(4, "size");

    // Writing 2 over the registered 2 is not heard, 3 is, and removing it is heard as 2 again. The
    // second removal changes nothing, and the observer is gone before 4 is written. The signal is
    // not tied to a key or to the token, so it also reports "other" and the last "size".
    EXPECT_EQ(heard, (QVariantList{qint64(3), 2}));
    EXPECT_EQ(signalled, (QStringList{"size", "other", "size", "size"}));
}

// Objects made on workers (a document's copies) observe defaults as they are made and
// stop when they go, while other threads do the same.
TEST_F(UserDefaults, ObserversComeAndGoFromManyThreadsAndEachKeptOneHearsOnce)
{
    QBUserDefaults defaults(file());
    constexpr int Threads = 4;
    constexpr int Rounds = 2000;
    std::atomic<int> heard{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                const int token = defaults.addObserver("size", [&](const QVariant&) { ++heard; });
                // Odd rounds take their observer away again, even rounds keep it, so each thread
                // leaves 1000 of its 2000.
                if (i % 2)
                    defaults.removeObserver(token);
            }
        });
    }
    // The threads use locals by reference, and the write below must come after the last
    // registration, so they are joined first.
    for (std::thread& thread : threads)
        thread.join();

    defaults.setInteger(7, "size");
    // 4 * 2000 / 2 = 4000 calls for one write. A lost registration gives fewer, a removed observer
    // that still hears gives more.
    EXPECT_EQ(heard.load(), Threads * Rounds / 2);
}

TEST_F(UserDefaults, ArchivedObjectsRoundTripAndRemove)
{
    QBUserDefaults defaults(file());
    const QVariantMap state{{"columns", QVariantList{"date", "amount"}}, {"width", 240}};
    ASSERT_TRUE(defaults.archiveObject(state, "QBCSVImportController Bank"));
    ASSERT_TRUE(defaults.synchronize());

    QBUserDefaults reread(file());
    QBError error;
    // The int 240 comes back as a 64-bit integer, hence the qlonglong in the expected map.
    EXPECT_EQ(reread.unarchivedObjectForKey("QBCSVImportController Bank", {}, nullptr, &error),
              QVariant(QVariantMap{{"columns", QVariantList{"date", "amount"}}, {"width", qlonglong(240)}}));
    EXPECT_TRUE(error.isNull());

    // Bytes that are no archive read as nothing, with the reason.
    reread.setObject(QByteArray("not an archive"), "broken");
    EXPECT_FALSE(reread.unarchivedObjectForKey("broken", {}, nullptr, &error).isValid());
    EXPECT_EQ(error.domain(), "QBKeyedArchiveErrorDomain");

    // Archiving an invalid QVariant succeeds and removes the stored value.
    EXPECT_TRUE(reread.archiveObject(QVariant(), "QBCSVImportController Bank"));
    EXPECT_FALSE(reread.hasStoredValue("QBCSVImportController Bank"));
}

} // namespace
