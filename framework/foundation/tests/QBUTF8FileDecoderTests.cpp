#include "foundation/QBUTF8FileDecoder.h"

#include "foundation/QBCSVReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestFiles.h"

// A file checked as UTF-8 that changes before it is decoded fails instead of
// giving a text that was never checked, or only part of one.
TEST(QBUTF8FileDecoder, FileChangedAfterTheCheckFails)
{
    const QByteArray checked = "Date,Payee\n2024-01-02,Caf\xC3\xA9\n";
    const QByteArray changes[] = {
        QByteArray(checked).replace("\xC3\xA9", "\xFF\xFF"),
        checked.left(checked.size() - 4),
        checked + "more,rows\n",
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("statement.csv"));
    for (const QByteArray& changed : changes) {
        SCOPED_TRACE(changed.toStdString());
        writeFile(path, checked);
        QBUTF8FileDecoder decoder;
        QBError error;
        ASSERT_EQ(decoder.open(path, 8, &error), QBUTF8FileDecoder::Opened::Valid);
        writeFile(path, changed);
        char16_t text[64];
        qsizetype units = 0;
        do {
            units = decoder.decode(text, 8, &error);
        } while (units > 0);
        EXPECT_EQ(units, -1);
        EXPECT_EQ(error.domain(), QBCSVReaderErrorDomain);
        EXPECT_EQ(error.code(), QBCSVReaderUnreadableFileError);
    }
}
