/*
 * Archives a Linxo import provider, decodes it again and compares the chosen accounts on both
 * sides. The typed fixture does the round trip, and the one test runs for both provider classes
 * with no list, an empty list and two records. Presence and JSON form are compared in all three
 * cases, the records themselves just for the last.
 */
#include "ZVAggregationTestSupport.h"

#include "store/QBStoredClass.h"

namespace {

template <class Provider>
class ZVLinxoAccountInfosArchiveTest : public ZVAggregationTest {
protected:
    // The provider decoded from its own keyed archive; the records' class is left out of the
    // allowed classes, as a caller that knows only stored classes would.
    Provider* archivedAndDecoded(Provider* provider)
    {
        QList<const QBClass*> classes;
        for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable))
            classes.append(cls);
        QBError error;
        const QByteArray archive = manager->archivedDataWithRootObject(provider, &error);
        EXPECT_FALSE(archive.isEmpty()) << error.message().toStdString();
        auto* decoded = dynamic_cast<Provider*>(manager->unarchiveObjectWithData(archive, classes, &error));
        EXPECT_TRUE(decoded) << error.message().toStdString();
        return decoded;
    }
};

using Providers = ::testing::Types<ZVLinxo2ImportDataProvider, ZVLinxoImportDataProvider>;
TYPED_TEST_SUITE(ZVLinxoAccountInfosArchiveTest, Providers);

TYPED_TEST(ZVLinxoAccountInfosArchiveTest, ChosenAccountsSurviveTheArchiveAsTheirOwnRecords)
{
    const QDateTime lastDate(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
    auto cheque = this->account(1, "Cheque");
    cheque->setLastDate(lastDate);
    cheque->setNumber(QStringLiteral("FR76 1234"));
    const struct {
        const char* name;
        std::optional<ZVLinxoAccountInfoList> list;
    } cases[] = {
        {"none: every account", std::nullopt},
        {"an empty choice stays a choice", ZVLinxoAccountInfoList{}},
        {"two records in order", ZVLinxoAccountInfoList{cheque, this->account(2, "Card", 9)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The base class depends on the type parameter, so the call goes through this and needs
        // the template keyword to parse.
        auto* provider = this->template makeProvider<TypeParam>();
        provider->setAccountInfos(c.list);
        auto* decoded = this->archivedAndDecoded(provider);
        ASSERT_TRUE(decoded);
        // Checked before the JSON, so that a missing list and an empty one cannot pass for each
        // other.
        ASSERT_EQ(decoded->accountInfos().has_value(), c.list.has_value());
        EXPECT_EQ(decoded->accountInfosJSON(), provider->accountInfosJSON());
        if (!c.list || c.list->isEmpty())
            continue;
        const ZVLinxoAccountInfoList& records = *decoded->accountInfos();
        ASSERT_EQ(records.size(), c.list->size());
        EXPECT_NE(records[0].get(), cheque.get()) << "a duplicate owns its records";
        EXPECT_EQ(*records[0], *cheque);
        // Equality of two account infos leaves out the last date, so the line above would not
        // notice its loss.
        EXPECT_EQ(records[0]->lastDate(), lastDate);
        EXPECT_EQ(records[1]->connectionID(), 9);
        EXPECT_EQ(decoded->valueForKey(QStringLiteral("accountInfos")).toList().size(), 2);
    }
}

} // namespace
