/*
 * Checks that the import log reads the same whether a statement reaches it as text with bytes
 * beside it or as Latin-1 bytes alone. The yardstick is generalForm, which escapes the whole
 * statement and joins it between the lines before and after. Fixed cases and then random texts go
 * through the log, and text() is compared with that yardstick. A second test follows one log
 * through several statements and setText.
 */
#include "import/providers/ZVImportLog.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "foundation/QBStringExtensions.h"

namespace {

// The log as it read when the escaped statement was appended at once.
QString generalForm(const QString& head, const QString& statement, const QString& tail)
{
    return head + QB::stringForEmbeddingInHTML(statement) + tail;
}

QString randomText(QRandomGenerator& random)
{
    // These 19 code units mix HTML specials, line breaks (CR and LF twice, so they come up more
    // often), characters within Latin-1 and beyond it, and one surrogate pair.
    static const QString alphabet = QStringLiteral("aZ9 <>&\"'\r\n\r\n\t\u00e9\u00ff\u20ac\U0001F600");
    QString text;
    const int length = random.bounded(40);
    for (int i = 0; i < length; ++i) {
        const qsizetype at = random.bounded(int(alphabet.size()));
        // Keep surrogate pairs whole.
        if (alphabet.at(at).isLowSurrogate())
            text += alphabet.mid(at - 1, 2);
        else if (alphabet.at(at).isHighSurrogate())
            text += alphabet.mid(at, 2);
        else
            text += alphabet.at(at);
    }
    return text;
}

} // namespace

TEST(ZVImportLog, ReadsAsTheStatementEscapedAndAppendedAtOnce)
{
    struct Case {
        QString statement;
        QByteArray bytes;
    };
    // Where bytes and statement disagree, the log has to follow the statement. The euro row shows
    // why equal length proves nothing: both sides are 12 long, but Latin-1 reads 0x80 as U+0080,
    // not as the euro sign.
    const Case cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("<OFX>\r\n<NAME>A & B's \"shop\"\r\r\n\n</OFX>\r"), "<OFX>\r\n<NAME>A & B's \"shop\"\r\r\n\n</OFX>\r"},
        // Latin-1 bytes of the text; the UTF-8 form of it; text beyond Latin-1.
        {QStringLiteral("Caf\u00e9 <1>"), "Caf\xe9 <1>"},
        {QStringLiteral("Caf\u00e9 <1>"), "Caf\xc3\xa9 <1>"},
        {QStringLiteral("10 \u20ac & more\n"), "10 \x80 & more\n"},
        // Bytes of the same length that are not the text.
        {QStringLiteral("abc"), "abd"},
    };
    for (const Case& test : cases) {
        ZVImportLog log;
        log.append(QStringLiteral("Reading<br>"));
        log.appendStatement(test.statement, test.bytes);
        log.append(QStringLiteral("<br>"));
        log.append(QStringLiteral("<br>Next<br>"));
        EXPECT_EQ(log.text(), generalForm("Reading<br>", test.statement, "<br><br>Next<br>")) << test.statement.toStdString();
        // Without the statement the lines around it stay, and later lines follow them.
        log.removeStatement();
        log.append(QStringLiteral("Done"));
        EXPECT_EQ(log.text(), QStringLiteral("Reading<br><br><br>Next<br>Done")) << test.statement.toStdString();
    }

    // Bytes that are their own Latin-1 text log alike without the decoded copy.
    for (const Case& test : cases) {
        // Lets through the empty case, the OFX text and the one-byte "Café"; the UTF-8 bytes, for
        // instance, would read as "CafÃ©".
        if (QString::fromLatin1(test.bytes) != test.statement)
            continue;
        ZVImportLog log;
        log.append(QStringLiteral("Reading<br>"));
        log.appendLatin1Statement(test.bytes);
        log.append(QStringLiteral("<br>"));
        EXPECT_EQ(log.text(), generalForm("Reading<br>", test.statement, "<br>")) << test.statement.toStdString();
    }

    // The fixed seed repeats the same 500 texts on each run, so a failing round can be reproduced.
    QRandomGenerator random(53);
    for (int round = 0; round < 500; ++round) {
        const QString statement = randomText(random);
        // Rounds take turns: UTF-8 bytes, Latin-1 bytes that lose the euro sign and the emoji, and
        // no bytes, where the text can come from the statement only.
        const QByteArray bytes = round % 3 == 0 ? statement.toUtf8() : round % 3 == 1 ? statement.toLatin1() : QByteArray();
        ZVImportLog log;
        log.appendStatement(statement, bytes);
        log.append(QStringLiteral("<br>"));
        ASSERT_EQ(log.text(), generalForm({}, statement, "<br>")) << statement.toStdString();
    }
}

TEST(ZVImportLog, ASecondStatementFollowsTheFirstAndSetTextReplacesAll)
{
    ZVImportLog log;
    EXPECT_TRUE(log.isEmpty());
    log.appendStatement(QString(), QByteArray());
    EXPECT_TRUE(log.isEmpty()) << "an empty statement adds nothing";
    log.appendStatement(QStringLiteral("a<b"), "a<b");
    EXPECT_FALSE(log.isEmpty()) << "an empty head with a statement is not an empty log";
    log.append(QStringLiteral("|"));
    log.appendStatement(QStringLiteral("c\u20ac>"), "c\x80>");
    log.append(QStringLiteral("|"));
    EXPECT_EQ(log.text(), QStringLiteral("a&lt;b|c\u20ac&gt;|"));
    log.setText(QStringLiteral("fresh"));
    // Neither the two statements nor the lines between them may show up again after setText, also
    // not once another line is appended.
    EXPECT_EQ(log.text(), QStringLiteral("fresh"));
    log.append(QStringLiteral("<br>"));
    EXPECT_EQ(log.text(), QStringLiteral("fresh<br>"));
}
