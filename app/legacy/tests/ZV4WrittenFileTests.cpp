#include "legacy/ZV4Manager.h"

#include <gtest/gtest.h>

#include <QFile>

// The bytes the writer produces for a fixed document are committed (with their
// plistutil dump beside them, ZV4Written.xml): any drift in the written form shows here.
namespace {

std::unique_ptr<ZV4Manager> fixedDocument()
{
    auto root = std::make_unique<ZV4Manager>();
    root->setUniqueID("ROOT");
    auto* food = root->create<ZV4OperationTypesGroup>();
    food->setUniqueID("CAT-FOOD");
    food->setName("Food");
    food->setColor(QColor::fromRgbF(1, 0.5, 0, 1));
    auto* restaurant = root->create<ZV4OperationType>();
    restaurant->setUniqueID("CAT-RESTAURANT");
    restaurant->setName("Restaurant");
    food->setTypes({restaurant});
    root->setTypes({food});
    auto* euro = root->create<ZV4Currency>();
    euro->setUniqueID("CUR-EUR");
    euro->setCode("EUR");
    root->setCurrencies({euro});
    auto* account = root->create<ZV4Account>();
    account->setUniqueID("ACC-1");
    account->setName("Checking");
    account->setCurrency("EUR");
    account->setInitialBalance(100.25);
    auto* operation = root->create<ZV4Operation>();
    operation->setUniqueID("OP-1");
    operation->setName("Lunch");
    operation->setDate(QDateTime(QDate(2020, 2, 29), QTime(12, 0), Qt::UTC));
    operation->setAmount(-12.5);
    operation->setBaseAmount(-12.5);
    operation->setTaxesRatio(0.2f);
    auto* share = root->create<ZV4TypePart>();
    share->setUniqueID("TP-1");
    share->setType("Food : Restaurant");
    operation->setTypes({share});
    account->setOperations({operation});
    root->setAccounts({account});
    auto* budget = root->create<ZV4Budget>();
    budget->setUniqueID("BUD-1");
    budget->setName("Home");
    budget->setAccounts({"Account Checking"});
    budget->setStartDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    root->setBudgets({budget});
    return root;
}

TEST(ZV4WrittenFile, MatchesTheCommittedFile)
{
    QBError error;
    const QByteArray bytes = fixedDocument()->data(&error);
    ASSERT_FALSE(bytes.isEmpty()) << error.message().toStdString();
    const QString path = QStringLiteral(ZV_TEST_DATA_DIR "/ZV4Written.zelva");
    if (qEnvironmentVariableIsSet("ZV_UPDATE_FIXTURES")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes) << "rewrite with ZV_UPDATE_FIXTURES=1 and update ZV4Written.xml (plistutil)";

    auto back = ZV4Manager::managerWithData(bytes, {}, &error);
    ASSERT_TRUE(back) << error.message().toStdString();
    EXPECT_EQ(back->accounts()[0]->operations()[0]->types()[0]->type(), "Food : Restaurant");
}

} // namespace
