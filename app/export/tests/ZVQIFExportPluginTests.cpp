/*
 * Books a few transactions through the base fixture, exports them as QIF and compares the text, in
 * full where the layout matters. Tests pass their transactions to text(), which groups them by
 * account, settles the mapped values, formats and joins the result. Two tests also give that
 * result to Perl's Finance::QIF, so a reader with its own view of the format confirms the records.
 */
#include "ZVExportTestSupport.h"

#include <QProcess>
#include <QTemporaryFile>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/ZVUnmappedExportedValue.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVQIFExportPluginTest : public ZVExportTest {
protected:
    // The date format is fixed here so the expected D lines don't hang on a default: month first,
    // D03/05/2024 is the fifth of March.
    ZVQIFExportPlugin* qif()
    {
        auto* plugin = newPlugin<ZVQIFExportPlugin>();
        plugin->setDateFormat("MM/dd/yyyy");
        return plugin;
    }
    // Grouping comes first because the three plugin calls work on the same list. A missing result
    // becomes a visible marker, which keeps it apart from the empty string expected when there is
    // no account.
    QString text(ZVQIFExportPlugin* plugin, const QList<ZVTransaction*>& transactions)
    {
        ZVExportedAccountList accounts = group(transactions);
        plugin->checkUnmappedValues(accounts);
        plugin->formatTransactions(accounts);
        return plugin->textForAccounts(accounts).value_or(QStringLiteral("<none>"));
    }
    // Finance::QIF's records, one line each: sorted "key=value" pairs, splits as "S[category/memo/amount]".
    QString readByPerl(const QString& text)
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        file.write(text.toUtf8());
        // Closing flushes the text to disk before Perl opens it by name; the file lasts until this
        // object goes out of scope.
        file.close();
        QProcess perl;
        perl.start(QStringLiteral("perl"),
                   {QStringLiteral("-MFinance::QIF"), QStringLiteral("-e"),
                    QStringLiteral("my $q = Finance::QIF->new(file => $ARGV[0]);"
                                   "while (my $r = $q->next) { my @p;"
                                   " for my $k (sort keys %$r) { my $v = $r->{$k};"
                                   "  if (ref $v eq 'ARRAY') { push @p, map { \"S[\" . join('/', map { $_ // '' } @$_{qw(category memo amount)}) . \"]\" } @$v }"
                                   "  else { push @p, \"$k=$v\" } }"
                                   " print join('|', @p), \"\\n\" }"),
                    file.fileName()});
        perl.waitForFinished(20000);
        // Error output is joined on, so a Perl failure shows in the message of the check that then
        // fails.
        return QString::fromUtf8(perl.readAllStandardOutput() + perl.readAllStandardError());
    }
};

TEST_F(ZVQIFExportPluginTest, ANewConfigurationHasTheQIFCodesAndMappings)
{
    ZVQIFExportPlugin* plugin = qif();
    EXPECT_EQ(plugin->transactionsFields(),
              QStringList({"D", "P", "M", "A", "T", "C", "N", "L", "Invst:N", "Y", "Q", "O"}));
    EXPECT_FALSE(plugin->transactionsMapping().contains("A"));
    EXPECT_EQ(plugin->splitsFields(), QStringList({"S", "E", "$", "%"}));
    EXPECT_EQ(plugin->mappedValues().value("C." + ZVTransactionStatus::clearedStatus()->description()).toString(), "X");
    EXPECT_FALSE(plugin->showMapping());
    EXPECT_EQ(plugin->possibleKeyPathsForTransactionsField("A"), QStringList({"name", "comment", "payee"}));
    EXPECT_FALSE(plugin->possibleKeyPathsForTransactionsField("Z"));
    EXPECT_EQ(ZVExportDataHandler::allowedPluginClasses().indexOf(&ZVQIFExportPlugin::staticClass()), 2);
}

TEST_F(ZVQIFExportPluginTest, RecordsFollowTheAccountHeaderAndSplitGroupsOnlyWhenNeeded)
{
    ZVCategory* food = addCategory("Food");
    ZVAccount* loan = addAccount("Mortgage");
    loan->setType(ZVAccountType::loanAccount());
    ZVTransaction* lunch = book(current, "Lunch", "-12.5");
    lunch->setStatus(ZVTransactionStatus::clearedStatus());
    lunch->setComment("with Ann");
    lunch->setCategory(food);
    lunch->setNumber("42");
    // Written as it stands, this name would end the record at the caret line and start another
    // with a date. The CR LF and the LF each become a space, so it stays on its P line.
    ZVTransaction* shared = book(current, "Shared\r\n^\nD01/01/2000", "-30");
    shared->splits().first()->setAmount(decimal("-20"));
    shared->splits().first()->setCategory(food);
    shared->addSplit()->setAmount(decimal("-10"));
    ZVTransaction* memo = book(loan, "Bank", "-100");
    memo->setStatus(ZVTransactionStatus::createdStatus());
    // This comment alone calls for a split group, though there is one split and no category: S
    // stays empty, E holds the comment and the share is 100.
    memo->splits().first()->setComment("own memo");

    const QString written = text(qif(), {lunch, shared, memo});
    // Lunch has one split without a comment, so its category goes on L and no S lines follow. The
    // shares in the second record are 20/30 and 10/30, rounded to three decimals. The two records
    // that aren't cleared keep a bare C line.
    EXPECT_EQ(written, QStringLiteral("!Account\nNCurrent\nTBank\n^\n!Type:Bank\n"
                                      "D03/05/2024\nPLunch\nMwith Ann\nT-12.5\nCX\nN42\nLFood\n^\n"
                                      "D03/05/2024\nPShared ^ D01/01/2000\nT-30\nC\n"
                                      "SFood\n$-20\n%66.667\nS\n$-10\n%33.333\n^\n"
                                      "!Account\nNMortgage\nTOth L\n^\n!Type:Oth L\n"
                                      "D03/05/2024\nPBank\nT-100\nC\nS\nEown memo\n$-100\n%100\n^\n"))
        << written.toStdString();
    const QString records = readByPerl(written);
    EXPECT_TRUE(records.contains("payee=Lunch")) << records.toStdString();
    EXPECT_TRUE(records.contains("S[Food//-20]|S[//-10]")) << records.toStdString();
    EXPECT_EQ(records.count("header=Account"), 2) << records.toStdString();
    EXPECT_EQ(records.count("payee="), 3) << records.toStdString();
}

// A value's line breaks become one space each, a CR LF pair one in all.
TEST_F(ZVQIFExportPluginTest, LineBreaksInAValueBecomeOneSpaceEach)
{
    // A CR belongs to a pair only when an LF follows it directly: in the second case the first CR
    // stands alone and the next joins the LF, giving two spaces. Breaks at either end are kept as
    // spaces, not trimmed.
    const std::pair<const char*, const char*> cases[] = {
        {"a\r\n\r\nb", "a  b"},
        {"\r\r\nx", "  x"},
        {"x\n\r\n", "x  "},
        {"x\ry\nz", "x y z"},
        {"é\n日本 \U0001F600\r\n", "é 日本 \U0001F600 "},
        {"plain", "plain"},
    };
    for (const auto& [name, expected] : cases) {
        const QString written = text(qif(), {book(current, QString::fromUtf8(name), "-1")});
        EXPECT_TRUE(written.contains("\nP" + QString::fromUtf8(expected) + "\nT-1\n")) << written.toStdString();
    }
}

// Values are searched for line breaks several characters at a time: one anywhere in a
// long value is found.
TEST_F(ZVQIFExportPluginTest, ALineBreakAnywhereInALongValueBecomesASpace)
{
    QList<ZVTransaction*> transactions;
    // Each value has 21 characters with the CR at index at, from the first to the last, so it
    // falls on both sides of a boundary at 8 or 16 units.
    for (int at = 0; at <= 20; ++at)
        transactions.append(book(current, QString(at, u'x') + u'\r' + QString(20 - at, u'y'), "-1"));
    const QString written = text(qif(), transactions);
    for (int at = 0; at <= 20; ++at)
        EXPECT_TRUE(written.contains("\nP" + QString(at, u'x') + u' ' + QString(20 - at, u'y') + "\n")) << at;
}

TEST_F(ZVQIFExportPluginTest, ACanceledStatusIsAskedForAndNoAccountWritesNothing)
{
    ZVTransaction* canceled = book(current, "Refused", "-1");
    canceled->setStatus(ZVTransactionStatus::canceledStatus());
    ZVQIFExportPlugin* plugin = qif();
    ZVExportedAccountList accounts = group({canceled});
    plugin->checkUnmappedValues(accounts);
    ASSERT_EQ(plugin->unmappedValues().size(), 1);
    EXPECT_EQ(plugin->unmappedValues().first()->mappedObject().toString(), QString());
    // An empty list still yields a result, an empty one, and not the marker for a missing result.
    EXPECT_EQ(text(qif(), {}), QString());
}

TEST_F(ZVQIFExportPluginTest, ATransferNamesTheOtherAccountInBracketsWhereTheCategoryStands)
{
    ZVCategory* food = addCategory("Food");
    ZVAccount* card = addAccount("Credit Card");
    card->setType(ZVAccountType::creditCardAccount());
    ZVTransaction* payment = book(current, "Card payment", "-200");
    // A linked account makes the split a transfer: the card's name takes the category's place, on
    // L here and on S in the split record below.
    payment->splits().first()->setLinkedAccount(card);
    ZVTransaction* shopping = book(current, "Weekly groceries", "-50");
    shopping->setPayee("Grocery Market");
    shopping->splits().first()->setAmount(decimal("-30"));
    shopping->splits().first()->setCategory(food);
    shopping->addSplit()->setAmount(decimal("-20"));
    shopping->splits().last()->setLinkedAccount(card);
    // P mapped to the payee: a transaction without one writes no P line.
    ZVQIFExportPlugin* plugin = qif();
    plugin->mapKeyPathWithTransactionsField("payee", "P");

    const QString written = text(plugin, {payment, shopping});
    // The shares are 30/50 and 20/50. The payment has no payee, so its record goes from D straight
    // to T.
    EXPECT_EQ(written, QStringLiteral("!Account\nNCurrent\nTBank\n^\n!Type:Bank\n"
                                      "D03/05/2024\nT-200\nC\nL[Credit Card]\n^\n"
                                      "D03/05/2024\nPGrocery Market\nT-50\nC\n"
                                      "SFood\n$-30\n%60\nS[Credit Card]\n$-20\n%40\n^\n"))
        << written.toStdString();
    // The other side of the payment, in the card's own records, names the current account.
    const QList<ZVAbstractTransaction*> other = transactionsOf(card);
    // The payment and the shopping split each have a counterpart in the card.
    ASSERT_EQ(other.size(), 2);
    QList<ZVTransaction*> cardSide;
    // The cast is unchecked: it relies on the card's list holding ZVTransaction objects only.
    for (ZVAbstractTransaction* transaction : other)
        cardSide.append(static_cast<ZVTransaction*>(transaction));
    const QString cardText = text(qif(), cardSide);
    EXPECT_EQ(cardText.count("L[Current]\n"), 2) << cardText.toStdString();
    EXPECT_TRUE(cardText.startsWith("!Account\nNCredit Card\nTCCard\n^\n!Type:CCard\n")) << cardText.toStdString();
    // A peer reads the brackets as the transfer's account.
    const QString records = readByPerl(written);
    EXPECT_TRUE(records.contains("category=[Credit Card]")) << records.toStdString();
    // The outer brackets come from the Perl script, the inner pair from the file.
    EXPECT_TRUE(records.contains("S[Food//-30]|S[[Credit Card]//-20]")) << records.toStdString();
}

} // namespace
