#include "foundation/QBCSVReader.h"

#include <QFile>
#include <QStringDecoder>

#include "foundation/QBCSVRowConverter.h"
#include "foundation/QBCSVStreamReader.h"
#include "foundation/QBTextEncoding.h"

namespace {

constexpr qint64 UTF8Encoding = 4;

std::optional<QByteArray> readFile(const QString& path, QBError* error)
{
    QFile file(path);
    const auto fail = [&]() -> std::optional<QByteArray> {
        QBError::set(error, QBCSVReaderErrorDomain, QBCSVReaderUnreadableFileError,
                     QStringLiteral("The file \u201c%1\u201d could not be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail();
    if (file.isSequential())
        return file.readAll();
    const qint64 size = file.size();
    // No huge-page advice here or for the decoded text: the first large buffer
    // of a process would wait for the kernel to compact memory (hundreds of
    // milliseconds), far more than the page faults of one sequential write.
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 read = file.read(bytes.data() + done, size - done);
        if (read < 0)
            return fail();
        if (read == 0)
            break; // the file shrank while it was read
        done += read;
    }
    bytes.truncate(done);
    return bytes;
}

// Valid UTF-8 has one decoding. One leading byte-order mark goes (a second one
// stays, as ICU keeps it).
QString decodeValidUTF8(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (bytes.isEmpty())
        return QString(QLatin1String(""));
    QString text(bytes.size(), Qt::Uninitialized); // never fewer bytes than UTF-16 units
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.resize(end - text.constData());
    return text;
}

} // namespace

namespace QB {
std::optional<QString> CSVTextFromFile(const QString& path, qint64 encoding, QBError* error)
{
    const std::optional<QByteArray> bytes = readFile(path, error);
    if (!bytes)
        return std::nullopt;
    if (encoding == UTF8Encoding && bytes->isValidUtf8())
        return decodeValidUTF8(*bytes);
    return QBStringFromData(*bytes, encoding, error);
}

QVariantList CSVRowsWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader,
                                  QStringList* header)
{
    QBCSVStreamReader reader(text, separator);
    QBCSVRowConverter converter(hasHeader, createHeader);
    QVariantList rows;
    // Each line break ends at most one row: reserving for them spares the
    // repeated growth of a list of a million rows.
    qsizetype lineFeeds = text.count(QLatin1Char('\n'));
    if (lineFeeds == 0)
        lineFeeds = text.count(QLatin1Char('\r'));
    rows.reserve(lineFeeds + 1);
    QVariant row;
    while (reader.readRow()) {
        if (converter.row(reader.fields(), &row))
            rows.append(std::move(row));
    }
    if (converter.hasHeader() && header)
        *header = converter.header();
    return rows;
}

QBCSVTable CSVTableWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader)
{
    QBCSVStreamReader reader(text, separator);
    QBCSVRowConverter converter(hasHeader, createHeader);
    QBCSVTable table;
    table.setMapsRows(converter.mapsRows());
    qsizetype lineFeeds = text.count(QLatin1Char('\n'));
    if (lineFeeds == 0)
        lineFeeds = text.count(QLatin1Char('\r'));
    table.reserve(lineFeeds + 1, 0);
    bool firstRow = true;
    while (reader.readRow()) {
        // The first row tells the width of most: the fields are reserved once.
        if (firstRow) {
            firstRow = false;
            table.reserve(lineFeeds + 1, (lineFeeds + 1) * qsizetype(reader.fields().size()));
        }
        converter.appendRow(reader.fields(), &table);
    }
    return table;
}
} // namespace QB
