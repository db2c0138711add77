/*
 * Checks the OFX writer's statements as text and through two outside readers, the Python module
 * ofxparse and the program ofxdump. The fixture fixes the clock, since the server date and the
 * balance date come from it. Its write() takes transactions through the steps of an export and
 * hands back both the bytes and the text. The tests then cover a bank statement, the account
 * kinds, encodings with date and amount formats, a complete statement compared exactly, and an
 * export without accounts.
 */
#include "ZVExportTestSupport.h"

#include <QProcess>
#include <QTemporaryFile>

#include "ZVTestEnvironment.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBClock.h"
#include "foundation/QBStringEncoding.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

using ZVTestEnvironment::ScopedLocale;
using S = QBCharacterSeparator;

class ZVOFXExportPluginTest : public ZVExportTest {
protected:
    void SetUp() override
    {
        ZVExportTest::SetUp();
        // The clock is fixed so that DTSERVER and DTASOF can be expected as 20240401, apart from
        // the transactions' own date of 20240305.
        QBClock::setFixedNow(QDateTime(QDate(2024, 4, 1), QTime(9, 0), Qt::UTC));
    }
    void TearDown() override
    {
        // The clock is shared by the whole process and outlives the fixture, so the fixed time is
        // cleared for the tests that follow.
        QBClock::setNowProvider({});
        ZVExportTest::TearDown();
    }
    // One account list goes through the check for unmapped values, then formatting, then encoding,
    // each step working on what the one before left. The text is handed out even when there are no
    // bytes, so a test can look at both.
    std::optional<QByteArray> write(ZVOFXExportPlugin* plugin, const QList<ZVTransaction*>& transactions,
                                    std::optional<QString>* text = nullptr)
    {
        ZVExportedAccountList accounts = group(transactions);
        plugin->checkUnmappedValues(accounts);
        plugin->formatTransactions(accounts);
        std::optional<QString> written;
        std::optional<QByteArray> bytes = plugin->dataForAccounts(accounts, &written);
        if (text)
            *text = written;
        return bytes;
    }
    QString run(const QString& program, const QStringList& arguments, const QByteArray& bytes)
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        file.write(bytes);
        // Closing flushes the bytes before the program opens the file by name. The file stays on
        // disk until the QTemporaryFile object goes, which is after the program has been waited
        // for.
        file.close();
        QProcess process;
        process.start(program, arguments + QStringList{file.fileName()});
        process.waitForFinished(20000);
        // Both output streams are returned, so a reader's error message appears in the test's
        // failure text.
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    }
    // ofxparse's reading: one line per account and per transaction.
    QString readByOfxparse(const QByteArray& bytes)
    {
        // With -c, Python's argv[0] is "-c" itself, so the file name that run() appends is
        // argv[1]. The bars keep payee, memo and check number apart when one of them is empty.
        return run(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sys, ofxparse\n"
                                   "ofx = ofxparse.OfxParser.parse(open(sys.argv[1], 'rb'))\n"
                                   "for a in ofx.accounts:\n"
                                   "    print('account', a.account_id, a.statement.balance)\n"
                                   "    for t in a.statement.transactions:\n"
                                   "        print('t', t.id, t.type, t.amount, t.payee, '|', t.memo, '|', t.checknum)\n")},
                   bytes);
    }
};

TEST_F(ZVOFXExportPluginTest, ABankStatementReadsBackInBothOutsideReaders)
{
    // The expected LANGUAGE ENG and COUNTRY USA come from the locale, so it is set here rather
    // than left to the machine.
    ScopedLocale locale("en_US");
    current->setNumber("123456");
    ZVTransaction* rent = book(current, "M&S <b>Café</b>", "-1000.25");
    rent->setComment("line one\nline two");
    rent->setNumber("77");
    ZVTransaction* salary = book(current, "Salary", "2000");
    salary->setExternalID("BANK-1");
    salary->setType("DIRECTDEP");
    auto* plugin = newPlugin<ZVOFXExportPlugin>();
    plugin->setGroupingSeparator(S::spaceSeparator());
    std::optional<QString> text;
    const std::optional<QByteArray> bytes = write(plugin, {rent, salary}, &text);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(text->startsWith("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\nCHARSET:NONE\n"));
    EXPECT_TRUE(text->contains("<LANGUAGE>ENG\n<COUNTRY>USA\n"));
    EXPECT_TRUE(text->contains("<DTSERVER>20240401\n"));
    EXPECT_TRUE(text->contains("<BANKACCTFROM>\n<BANKID>00000\n<BRANCHID>00000\n<ACCTID>123456\n<ACCTTYPE>CHECKING\n"));
    // Without a type or an external ID, the negative amount gives DEBIT and the transaction's own
    // ID becomes the FITID. Markup characters are escaped, the comment's line break becomes a
    // space, and -1000.25 has no grouping space although a separator is set.
    EXPECT_TRUE(text->contains("<TRNTYPE>DEBIT\n<DTPOSTED>20240305\n<TRNAMT>-1000.25\n<FITID>" + rent->ID()
                               + "\n<NAME>M&amp;S &lt;b&gt;Café&lt;/b&gt;\n<MEMO>line one line two\n<CHECKNUM>77\n</STMTTRN>"))
        << text->toStdString();
    // The type and external ID set on the transaction are taken as they are. With no comment and
    // no number, the closing tag follows NAME directly: MEMO and CHECKNUM are left out, not
    // written empty.
    EXPECT_TRUE(text->contains("<TRNTYPE>DIRECTDEP\n<DTPOSTED>20240305\n<TRNAMT>2000\n<FITID>BANK-1\n<NAME>Salary\n</STMTTRN>"));
    // The balance is the sum of the two amounts: -1000.25 + 2000 = 999.75.
    EXPECT_TRUE(text->contains("<LEDGERBAL>\n<BALAMT>999.75\n<DTASOF>20240401\n</LEDGERBAL>"));
    EXPECT_TRUE(text->endsWith("</OFX>\n"));
    EXPECT_FALSE(text->contains(u'\r'));

    const QString parsed = readByOfxparse(*bytes);
    EXPECT_TRUE(parsed.contains("account 123456 999.75")) << parsed.toStdString();
    EXPECT_TRUE(parsed.contains("t " + rent->ID() + " debit -1000.25 M&S <b>Café</b> | line one line two | 77"))
        << parsed.toStdString();
    // ofxparse gives types in lower case, hence "directdep" for the DIRECTDEP in the file.
    EXPECT_TRUE(parsed.contains("t BANK-1 directdep 2000 Salary")) << parsed.toStdString();
    const QString dumped = run(QStringLiteral("ofxdump"), {}, *bytes);
    EXPECT_TRUE(dumped.contains("Café")) << dumped.toStdString();
    // The UTF-8 bytes of "é" are C3 A9. A reader that took them for Latin-1 would show "Ã©", so
    // this checks that the header led ofxdump to the right character set.
    EXPECT_FALSE(dumped.contains(QString::fromUtf8("CafÃ©"))) << dumped.toStdString();
}

TEST_F(ZVOFXExportPluginTest, AccountKindsGiveTheirAggregates)
{
    struct Case {
        const ZVAccountType* type;
        QStringList present;
        QStringList absent;
    };
    // No number is set on these accounts, so the credit card's ACCTID is zeros. A loan is written
    // as CHECKING. An investment account gets its own message set, with neither a transaction list
    // nor a ledger balance.
    const QList<Case> cases{
        {ZVAccountType::creditCardAccount(),
         {"<CREDITCARDMSGSRSV1>", "<CCSTMTTRNRS>", "<CCSTMTRS>", "<CCACCTFROM>\n<ACCTID>00000000000\n", "<BANKTRANLIST>"},
         {"<ACCTTYPE>"}},
        {ZVAccountType::savingsAccount(), {"<BANKMSGSRSV1>", "<ACCTTYPE>SAVINGS"}, {}},
        {ZVAccountType::loanAccount(), {"<ACCTTYPE>CHECKING"}, {}},
        {ZVAccountType::investmentAccount(),
         {"<INVSTMTMSGSRSV1>", "<INVSTMTTRNRS>", "<INVSTMTRS>", "<BROKERID>broker.invalid\n", "</INVSTMTRS>"},
         {"<BANKTRANLIST>", "<LEDGERBAL>"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The counter is raised here and keeps its value to the end of the pass, so the note
        // checked below must name this same account.
        ZVAccount* account = addAccount(QStringLiteral("Account %1").arg(++i));
        account->setCurrency(euro);
        account->setType(c.type);
        auto* plugin = newPlugin<ZVOFXExportPlugin>();
        std::optional<QString> text;
        write(plugin, {book(account, "One", "-1")}, &text);
        ASSERT_TRUE(text);
        for (const QString& present : c.present)
            EXPECT_TRUE(text->contains(present)) << present.toStdString() << "\n" << text->toStdString();
        for (const QString& absent : c.absent)
            EXPECT_FALSE(text->contains(absent)) << absent.toStdString();
        // What an investment statement leaves out is reported in exactly one note, which names the
        // account. The size is asserted first because first() needs a non-empty list.
        if (c.type == ZVAccountType::investmentAccount()) {
            ASSERT_EQ(plugin->writerNotes().size(), 1);
            EXPECT_TRUE(plugin->writerNotes().first().contains(QStringLiteral("Account %1").arg(i)));
        }
    }
}

TEST_F(ZVOFXExportPluginTest, HeaderDatesAndAmountsFollowWhatOFXReads)
{
    struct Case {
        const QBStringEncoding* encoding;
        const char* dateFormat;
        const S* decimal;
        const char* header;
        const char* posted;
        const char* amount;
    };
    // The date keeps its time where the format is already OFX's, giving 20240305120000, while
    // dd/MM/yyyy is replaced by 20240305. The decimal comma is kept. Latin-1 shares the header of
    // CP1252, and UTF-16 is announced as UTF-8.
    const Case cases[] = {
        {QBStringEncoding::WindowsCP1252StringEncoding(), "yyyyMMddHHmmss", S::dotSeparator(),
         "ENCODING:USASCII\nCHARSET:1252\n", "<DTPOSTED>20240305120000\n", "<TRNAMT>-1234.5\n"},
        {QBStringEncoding::ISOLatin1StringEncoding(), "dd/MM/yyyy", S::commaSeparator(),
         "ENCODING:USASCII\nCHARSET:1252\n", "<DTPOSTED>20240305\n", "<TRNAMT>-1234,5\n"},
        {QBStringEncoding::UTF16LittleEndianStringEncoding(), "yyyyMMdd", S::dotSeparator(),
         "ENCODING:UTF-8\nCHARSET:NONE\n", "<DTPOSTED>20240305\n", "<TRNAMT>-1234.5\n"},
    };
    ZVTransaction* transaction = book(current, "Caf\u00e9", "-1234.5");
    for (const Case& c : cases) {
        auto* plugin = newPlugin<ZVOFXExportPlugin>();
        plugin->setEncoding(c.encoding);
        plugin->setDateFormat(QString::fromLatin1(c.dateFormat));
        plugin->setDecimalSeparator(c.decimal);
        // The grouping separator is chosen to differ from the decimal one. It must still not
        // appear in the amount: -1234.5 is large enough to be grouped, yet is expected without.
        plugin->setGroupingSeparator(c.decimal == S::commaSeparator() ? S::dotSeparator() : S::spaceSeparator());
        std::optional<QString> text;
        const std::optional<QByteArray> bytes = write(plugin, {transaction}, &text);
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(text->contains(QLatin1String(c.header))) << c.header;
        EXPECT_TRUE(text->contains(QLatin1String(c.posted))) << text->toStdString();
        EXPECT_TRUE(text->contains(QLatin1String(c.amount))) << text->toStdString();
        // For the UTF-16 case the bytes must be UTF-8 too, C3 A9 for "é", matching the header. The
        // other two encodings write it as the single byte E9.
        const QByteArray cafe = c.encoding == QBStringEncoding::UTF16LittleEndianStringEncoding() ? "Caf\xc3\xa9" : "Caf\xe9";
        EXPECT_TRUE(bytes->contains(cafe));
        EXPECT_TRUE(readByOfxparse(*bytes).contains("Café")) << readByOfxparse(*bytes).toStdString();
    }
}

// The whole statement, byte for byte, formatted beforehand and on demand: tags, escapes, a
// type and an ID taken from the transaction or made for it, a transaction of several splits.
TEST_F(ZVOFXExportPluginTest, AStatementIsWrittenWholeTheSameEitherWay)
{
    ScopedLocale locale("en_US");
    current->setNumber("A&B<1>");
    ZVTransaction* rent = book(current, "M&S <b>Caf\u00e9</b>", "-1000.25");
    // The three kinds of line break each become one space, and the pair \r\n counts as one break:
    // the memo is "line one line two three four".
    rent->setComment("line one\r\nline two\rthree\nfour");
    rent->setNumber("77");
    ZVTransaction* salary = book(current, "Salary", "2000");
    salary->setExternalID("BANK&1");
    salary->setType("DIRECTDEP");
    // Booked at 0 with a second split of -12.5, so the total is -12.5 and the type DEBIT. The
    // empty name is expected as "New Transaction".
    ZVTransaction* split = book(current, "", "0");
    split->addSplit()->setAmount(decimal("-12.5"));
    const QList<ZVTransaction*> transactions{rent, salary, split};
    // The account number is escaped in both TRNUID and ACCTID. The balance adds the three
    // transactions: -1000.25 + 2000 - 12.5 = 987.25.
    QString expected = QStringLiteral(
        "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\nCHARSET:NONE\nCOMPRESSION:NONE\n"
        "OLDFILEUID:NONE\nNEWFILEUID:NONE\n<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
        "<DTSERVER>20240401\n<LANGUAGE>ENG\n<COUNTRY>USA\n</SONRS>\n</SIGNONMSGSRSV1>\n"
        "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>A&amp;B&lt;1&gt;\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n"
        "<CURDEF>EUR\n<BANKACCTFROM>\n<BANKID>00000\n<BRANCHID>00000\n<ACCTID>A&amp;B&lt;1&gt;\n<ACCTTYPE>CHECKING\n"
        "</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240305\n<DTEND>20240305\n"
        "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240305\n<TRNAMT>-1000.25\n<FITID>@@RENT@@\n"
        "<NAME>M&amp;S &lt;b&gt;Caf\u00e9&lt;/b&gt;\n<MEMO>line one line two three four\n<CHECKNUM>77\n</STMTTRN>\n"
        "<STMTTRN>\n<TRNTYPE>DIRECTDEP\n<DTPOSTED>20240305\n<TRNAMT>2000\n<FITID>BANK&amp;1\n<NAME>Salary\n</STMTTRN>\n"
        "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240305\n<TRNAMT>-12.5\n<FITID>@@SPLIT@@\n<NAME>New Transaction\n"
        "</STMTTRN>\n</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>987.25\n<DTASOF>20240401\n</LEDGERBAL>\n</STMTRS>\n"
        "</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n");
    // These two IDs are known once the transactions exist, so the expected text holds marks that
    // are replaced here. Salary needs none because its external ID is written instead.
    expected.replace(QStringLiteral("@@RENT@@"), rent->ID()).replace(QStringLiteral("@@SPLIT@@"), split->ID());
    auto* plugin = newPlugin<ZVOFXExportPlugin>();
    std::optional<QString> text;
    ASSERT_TRUE(write(plugin, transactions, &text));
    EXPECT_EQ(*text, expected);
    ZVExportTextSink sink(QBStringEncoding::UTF8StringEncoding());
    // By default the sink's text is a beginning cut at a limit, meant for the log. Comparing the
    // whole statement needs the full text kept.
    sink.setKeepsWholeText(true);
    // The transactions are grouped afresh, so this pass starts from records that
    // formatTransactions() has not been run on and the writer has to format them as it goes.
    ASSERT_TRUE(plugin->writeAccountsFormattingOnDemand(group(transactions), sink));
    EXPECT_EQ(sink.text(), expected);
}

// With no account the document is still complete: header, sign-on block and closing tag, with no
// statement message set between them.
TEST_F(ZVOFXExportPluginTest, NoAccountWritesHeaderSignonAndEnd)
{
    ScopedLocale locale("en_US");
    auto* plugin = newPlugin<ZVOFXExportPlugin>();
    std::optional<QString> text;
    ASSERT_TRUE(write(plugin, {}, &text));
    EXPECT_EQ(*text, QStringLiteral("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\n"
                                    "CHARSET:NONE\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n<OFX>\n"
                                    "<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
                                    "<DTSERVER>20240401\n<LANGUAGE>ENG\n<COUNTRY>USA\n</SONRS>\n</SIGNONMSGSRSV1>\n</OFX>\n"));
}

} // namespace
