#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "export/ZVExportTextSink.h"
#include "foundation/QBStringEncoding.h"

namespace {

// In memory the sink keeps its bytes; a device's are written on a thread of the sink's own.
enum class Into { Memory, Device };

QByteArray encoded(const QBStringEncoding* encoding, const QStringList& writes, QBError* error = nullptr, Into into = Into::Memory)
{
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    ZVExportTextSink sink(encoding, into == Into::Device ? &device : nullptr);
    for (const QString& text : writes)
        sink.write(text);
    const bool done = sink.finish();
    if (error)
        *error = sink.error();
    if (!done)
        return "<failed>";
    return into == Into::Device ? device.data() : sink.data();
}

TEST(ZVExportTextSinkTest, EncodesAsItGoesKeepingCharactersWhole)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        const QBStringEncoding* encoding;
        QStringList writes;
        QByteArray expected;
    };
    const QList<Case> cases{
        {QBStringEncoding::UTF8StringEncoding(), {"Caf", "é"}, "Caf\xc3\xa9"},
        {QBStringEncoding::WindowsCP1252StringEncoding(), {"Café €"}, "Caf\xe9 \x80"},
        {QBStringEncoding::ISOLatin1StringEncoding(), {"Ä"}, "\xc4"},
        // The pair split between two writes is still one character.
        {QBStringEncoding::UTF8StringEncoding(), {QString(emoji[0]), QString(emoji[1]) + "!"}, "\xF0\x9F\x98\x80!"},
        {QBStringEncoding::UTF16LittleEndianStringEncoding(), {QString(emoji[0]), QString(emoji[1])},
         QByteArray("\x3d\xd8\x00\xde", 4)},
        {QBStringEncoding::UTF8StringEncoding(), {}, ""},
        {QBStringEncoding::UTF8StringEncoding(), {"Ünïcødé ", "€ 日本 ", emoji, "\n"},
         "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n"},
        // The pair split where a chunk ends.
        {QBStringEncoding::UTF8StringEncoding(), {QString(16383, u'a') + emoji[0], emoji[1] + QString("é")},
         QByteArray(16383, 'a') + "\xF0\x9F\x98\x80\xC3\xA9"},
        // Bytes that fill a device's chunk and go on past it.
        {QBStringEncoding::UTF8StringEncoding(), {QString(ZVExportTextSink::DeviceChunkBytes - 1, u'a') + QString("é€")},
         QByteArray(ZVExportTextSink::DeviceChunkBytes - 1, 'a') + "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Into into : {Into::Memory, Into::Device})
        for (const Case& c : cases)
            EXPECT_EQ(encoded(c.encoding, c.writes, nullptr, into), c.expected)
                << c.encoding->name().toStdString() << (into == Into::Device ? " into a device" : " in memory");
}

// ASCII is narrowed many units at a time: a wider character anywhere in a run, or at its
// edges, must come out as its own bytes, whatever its place in the run.
TEST(ZVExportTextSinkTest, AWiderCharacterAnywhereInAnASCIIRunKeepsItsBytes)
{
    const QString wider[] = {QStringLiteral("é"), QStringLiteral("€"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                             QString(QChar(0x7F)), QString(QChar(0x80))};
    for (const QString& character : wider) {
        for (int at = 0; at <= 40; ++at) {
            const QString text = QString(at, u'a') + character + QString(40 - at, u'\n');
            EXPECT_EQ(encoded(QBStringEncoding::UTF8StringEncoding(), {text}), text.toUtf8()) << at;
        }
    }
}

TEST(ZVExportTextSinkTest, ALongTextMakesTheSameBytesInChunksAndKeepsItsBeginningForTheLog)
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("Ligne %1 : déjà vu\n").arg(i);
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    ZVExportTextSink sink(QBStringEncoding::WindowsCP1252StringEncoding(), &device);
    for (qsizetype at = 0; at < text.size(); at += 777)
        sink.write(QStringView(text).mid(at, 777));
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(device.data(), text.toLatin1());
    EXPECT_EQ(sink.byteCount(), text.size());
    EXPECT_EQ(sink.characterCount(), text.size());
    EXPECT_EQ(sink.text(), text.left(ZVExportTextSink::LogTextLimit));
    EXPECT_TRUE(sink.isTextTruncated());
    EXPECT_TRUE(sink.data().isEmpty());
}

// A device that refuses bytes, or a stop, fails the sink while its thread writes: the
// writer's later text is dropped and the sink finishes failed, naming why.
TEST(ZVExportTextSinkTest, ARefusingDeviceOrAStopFailsTheSinkWhileItsThreadWrites)
{
    const QString line = QStringLiteral("0123456789abcdef\n");
    const QString chunk = line.repeated(ZVExportTextSink::DeviceChunkBytes / line.size() + 1);
    for (const bool refusing : {true, false}) {
        SCOPED_TRACE(refusing ? "refusing device" : "stopped");
        QBuffer device;
        device.open(refusing ? QIODevice::ReadOnly : QIODevice::WriteOnly);
        ZVExportTextSink sink(QBStringEncoding::UTF8StringEncoding(), &device);
        sink.write(chunk);
        if (!refusing)
            sink.stop();
        for (int i = 0; i < 8; ++i)
            sink.write(chunk);
        EXPECT_FALSE(sink.finish());
        EXPECT_TRUE(sink.hasFailed());
        EXPECT_TRUE(sink.error().message().contains(refusing ? QStringLiteral("could not be written") : QStringLiteral("Cancelled")))
            << sink.error().message().toStdString();
        EXPECT_LE(device.data().size(), chunk.size()) << "nothing after the failure";
    }
}

// The disk is started on a file's bytes every few hundred kilobytes, the file's own buffer
// emptied first: the committed file still holds every byte once, in order.
TEST(ZVExportTextSinkTest, AFileTakesEveryByteInOrderWhileTheDiskStartsOnThemAsTheyCome)
{
    QString text;
    for (int i = 0; i < 120000; ++i)
        text += QStringLiteral("Ligne %1 : déjà vu €\n").arg(i);
    ASSERT_GT(text.toUtf8().size(), 2 * QBFileWriteback::StepBytes);
    QTemporaryDir folder;
    QSaveFile file(folder.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ZVExportTextSink sink(QBStringEncoding::UTF8StringEncoding(), &file);
    for (qsizetype at = 0; at < text.size(); at += 777)
        sink.write(QStringView(text).mid(at, 777));
    ASSERT_TRUE(sink.finish());
    ASSERT_TRUE(file.commit());
    QFile written(file.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == text.toUtf8());
    EXPECT_EQ(sink.byteCount(), text.toUtf8().size());
}

TEST(ZVExportTextSinkTest, TextTheEncodingCannotHoldFailsNamingTheCharacterAndItsLine)
{
    struct Case {
        const QBStringEncoding* encoding;
        QStringList writes;
        const char* named;
        const char* line;
    };
    QString padding;
    // Several chunks: the lines of the chunks before count.
    for (int i = 0; i < 15000; ++i)
        padding += QStringLiteral("abcdefghi\n");
    const QList<Case> cases{
        {QBStringEncoding::ISOLatin1StringEncoding(), {"first\nsecond €"}, "U+20AC", "line 2"},
        {QBStringEncoding::ASCIIStringEncoding(), {padding, "x\ny é"}, "U+00E9", "line 15002"},
        {QBStringEncoding::UTF8StringEncoding(), {"lone ", QString(QChar(0xD800)), " half"}, "U+D800", "line 1"},
        // Chunks encoded before the broken one count their lines.
        {QBStringEncoding::UTF8StringEncoding(), {padding, "x\ny ", QString(QChar(0xDC00))}, "U+DC00", "line 15002"},
        {QBStringEncoding::UTF8StringEncoding(), {"é\nends with half ", QString(QChar(0xD83D))}, "U+D83D", "line 2"},
    };
    for (const Into into : {Into::Memory, Into::Device}) {
        for (const Case& c : cases) {
            QBError error;
            EXPECT_EQ(encoded(c.encoding, c.writes, &error, into), QByteArray("<failed>"));
            EXPECT_TRUE(error.message().contains(QLatin1String(c.named))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QLatin1String(c.line))) << error.message().toStdString();
        }
    }
}

} // namespace
