/*
 * Turns the bytes of vCard files into address book people and feeds them, sorted, to the contacts
 * list. Data passes through fixed stages: unfold joins physical lines, parse splits each logical
 * line into name, parameters and raw value, and readData decodes that value and fills the card
 * that is open. Escapes are resolved last, after charset decoding and splitting at ";", because
 * the earlier steps need the original characters. Problems go through fail, which stores and logs
 * them, so one bad card or file does not stop the others.
 */
#include "controls/QBVCardReader.h"

#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

// One logical line, split but not decoded. The value stays in bytes because its encoding and
// charset are only known from the parameters.
struct ContentLine {
    int line = 0;
    QString name;
    QHash<QString, QString> parameters; // upper-cased names
    QByteArray value;
};

// Logical lines: a line starting with a blank or tab continues the one
// before; a quoted-printable value ending in "=" continues on the next line.
QList<std::pair<int, QByteArray>> unfold(const QByteArray& bytes)
{
    QList<std::pair<int, QByteArray>> lines;
    const QList<QByteArray> physical = bytes.split('\n');
    bool softBreak = false;
    for (int i = 0; i < physical.size(); ++i) {
        QByteArray line = physical[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // This test comes before the blank test: text after a soft break is taken whole, so a
        // leading space there belongs to the value, while a fold drops its first character.
        if (!lines.isEmpty() && softBreak) {
            lines.last().second.chop(1); // the "=" of the soft break
            lines.last().second += line;
        } else if (!lines.isEmpty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.last().second += line.mid(1);
        } else if (!line.isEmpty()) {
            // Empty lines are dropped, yet i still counts them, so i + 1 is the line number an
            // editor shows. A folded line keeps the number of its first part.
            lines.append({i + 1, line});
        }
        // Worked out again on the whole logical line after each physical one, so a value may run
        // over several soft breaks. With no lines yet, upper is empty and the && stops before
        // last() is called.
        const QByteArray upper = lines.isEmpty() ? QByteArray() : lines.last().second.toUpper();
        softBreak = upper.contains("QUOTED-PRINTABLE") && lines.last().second.endsWith('=');
    }
    return lines;
}

std::optional<ContentLine> parse(int number, const QByteArray& text)
{
    const qsizetype colon = text.indexOf(':');
    // Refuses a line without a colon and one with nothing before it. "item1.TEL;TYPE=home:123" has
    // its name and parameters before the first colon; colons further on stay in the value.
    if (colon <= 0)
        return std::nullopt;
    ContentLine line;
    line.line = number;
    QList<QByteArray> head = text.left(colon).split(';');
    QByteArray name = head.takeFirst().trimmed().toUpper();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.mid(dot + 1); // group prefix ("item1.TEL")
    line.name = QString::fromLatin1(name);
    for (const QByteArray& parameter : head) {
        const qsizetype equals = parameter.indexOf('=');
        const QString key = QString::fromLatin1(equals < 0 ? parameter : parameter.left(equals)).toUpper();
        const QString value = equals < 0 ? QString() : QString::fromLatin1(parameter.mid(equals + 1)).remove('"');
        // A parameter without "=" counts as a type: "TEL;CELL:123" gives TYPE = "CELL". When a
        // name is repeated, the last value replaces the earlier ones.
        line.parameters.insert(equals < 0 ? QStringLiteral("TYPE") : key, equals < 0 ? key : value);
    }
    line.value = text.mid(colon + 1);
    return line;
}

QByteArray decodeQuotedPrintable(const QByteArray& value)
{
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Needs two characters after the "="; a shorter or non-hex sequence is copied as it
        // stands. "=C3=A9" becomes the two bytes C3 A9, which only the later charset step turns
        // into one letter.
        if (value[i] == '=' && i + 2 < value.size()) {
            bool ok = false;
            const int byte = value.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Texts of a vCard value: "\n", "\,", "\;" and "\\" unescaped.
QString unescape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each pair is consumed in one pass, so an escaped backslash followed by "n" gives a
        // backslash and an "n", not a line break. A single backslash at the very end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            out += (next == 'n' || next == 'N') ? QChar('\n') : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits a structured value at unescaped ";".
QStringList components(const QString& text)
{
    QStringList parts{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Escape pairs are copied untouched so that an escaped ";" does not split; unescaping
        // waits until the parts are known. "a\;b;c" gives "a;b" and "c". Empty text gives one
        // empty part.
        if (text[i] == '\\' && i + 1 < text.size()) {
            parts.last() += text[i];
            parts.last() += text[++i];
        } else if (text[i] == ';') {
            parts.append(QString());
        } else {
            parts.last() += text[i];
        }
    }
    for (QString& part : parts)
        part = unescape(part).trimmed();
    return parts;
}

} // namespace

void QBVCardReader::fail(const QString& fileName, int line, const QString& message)
{
    errors_.append({fileName, line, message});
    qCWarning(lcQBFoundation).noquote() << "contacts:" << fileName << "line" << line << ":" << message;
}

QList<QBAddressBookPerson> QBVCardReader::readData(const QByteArray& bytes, const QString& fileName)
{
    QList<QBAddressBookPerson> people;
    if (bytes.size() > MaximumFileSize) {
        fail(fileName, 0, QStringLiteral("the file is larger than %1 bytes").arg(MaximumFileSize));
        return people;
    }
    // card holds a value between BEGIN and END. cardBroken keeps a bad card open, so its remaining
    // lines are consumed up to END and the card is then dropped. sawCard separates a file that is
    // no vCard from stray lines between cards.
    std::optional<QBAddressBookPerson> card;
    int cardLine = 0;
    bool cardBroken = false;
    bool sawCard = false;
    for (const auto& [number, text] : unfold(bytes)) {
        const std::optional<ContentLine> parsed = parse(number, text);
        // Inside a card the first unreadable line is reported and breaks the card. Before any card
        // it ends the reading of the file; between cards it is ignored.
        if (!parsed) {
            if (card && !cardBroken) {
                fail(fileName, number, QStringLiteral("not a vCard content line"));
                cardBroken = true;
            } else if (!sawCard) {
                fail(fileName, number, QStringLiteral("not a vCard file"));
                return people;
            }
            continue;
        }
        const ContentLine& line = *parsed;
        const QString upperValue = QString::fromLatin1(line.value).trimmed().toUpper();
        if (line.name == "BEGIN" && upperValue == "VCARD") {
            // A new BEGIN discards the card still open, reported at the line where it started;
            // emplace below then starts with an empty person.
            if (card)
                fail(fileName, cardLine, QStringLiteral("card without END:VCARD"));
            // Counts accepted cards only, so broken or nameless ones do not use up the limit.
            if (people.size() >= MaximumCardCount) {
                fail(fileName, number, QStringLiteral("more than %1 cards: the rest is left out").arg(MaximumCardCount));
                return people;
            }
            card.emplace();
            cardLine = number;
            cardBroken = false;
            sawCard = true;
            continue;
        }
        if (!card) {
            if (!sawCard) {
                fail(fileName, number, QStringLiteral("not a vCard file"));
                return people;
            }
            continue;
        }
        if (line.name == "END" && upperValue == "VCARD") {
            // An organization alone is enough to keep a card. Broken cards fall through silently,
            // since their error is already recorded.
            if (cardBroken) {
                // already reported
            } else if (card->name().isEmpty() && card->organization.isEmpty()) {
                fail(fileName, cardLine, QStringLiteral("card without a name"));
            } else {
                people.append(*card);
            }
            card.reset();
            continue;
        }
        QByteArray raw = line.value;
        // Quoted-printable is undone before the charset is applied, because the charset describes
        // the decoded bytes. Without a CHARSET parameter the bytes are read as UTF-8.
        const QString encoding = line.parameters.value("ENCODING").toUpper();
        if (encoding == "QUOTED-PRINTABLE")
            raw = decodeQuotedPrintable(raw);
        QString value;
        const QString charset = line.parameters.value("CHARSET");
        if (charset.isEmpty()) {
            value = QString::fromUtf8(raw);
        } else {
            QStringDecoder decoder(charset.toLatin1().constData());
            // Guessing a charset would store garbled text, so one property with an unknown charset
            // costs the whole card.
            if (!decoder.isValid()) {
                fail(fileName, number, QStringLiteral("unknown charset %1").arg(charset));
                cardBroken = true;
                continue;
            }
            value = decoder.decode(raw);
        }
        QBAddressBookPerson& person = *card;
        if (line.name == "N") {
            // value(i) answers an empty string for a missing part, so "N:Smith" is fine.
            // "N:Smith;John" gives last name Smith and first name John.
            const QStringList parts = components(value);
            person.lastName = parts.value(0);
            person.firstName = parts.value(1);
        } else if (line.name == "FN") {
            // The formatted name only fills in while no N line has given a name, and goes
            // undivided into firstName. A later N line overwrites it.
            if (person.firstName.isEmpty() && person.lastName.isEmpty())
                person.firstName = unescape(value).trimmed();
        } else if (line.name == "ORG") {
            person.organization = components(value).value(0);
        } else if (line.name == "KIND" || line.name == "X-ABSHOWAS") {
            const QString kind = value.trimmed().toUpper();
            person.isCompany = kind == "ORG" || kind == "ORGANIZATION" || kind == "COMPANY";
        } else if (line.name == "TEL") {
            person.phones.append(unescape(value).trimmed().remove(QStringLiteral("tel:")));
        } else if (line.name == "EMAIL") {
            person.emails.append(unescape(value).trimmed());
        } else if (line.name == "ADR") {
            const QStringList parts = components(value);
            // The vCard order is post box, extended address, street, locality, region, postal
            // code, country. Parts 0 and 1 are not taken, and the postal code moves ahead of the
            // locality.
            person.addresses.append({parts.value(2), parts.value(5), parts.value(3), parts.value(4), parts.value(6)});
        } else if (line.name == "PHOTO") {
            // Inline data only: a photo address is outside input and never fetched.
            QByteArray data;
            // Either the ENCODING parameter marks the value as base64, or the value is itself a
            // data URI; 8 is the length of ";base64,". For anything else data stays empty.
            if (encoding == "B" || encoding == "BASE64")
                data = QByteArray::fromBase64(line.value.trimmed());
            else if (line.value.startsWith("data:") && line.value.contains(";base64,"))
                data = QByteArray::fromBase64(line.value.mid(line.value.indexOf(";base64,") + 8).trimmed());
            // The limit applies to the decoded bytes. A larger photo is reported, but the card
            // itself is kept.
            if (data.size() <= MaximumPhotoSize)
                person.imageData = data;
            else
                fail(fileName, number, QStringLiteral("photo larger than %1 bytes left out").arg(MaximumPhotoSize));
        }
    }
    // The unfinished card is not added; those completed before it are still returned.
    if (card)
        fail(fileName, cardLine, QStringLiteral("card without END:VCARD (truncated file)"));
    return people;
}

QList<QBAddressBookPerson> QBVCardReader::readFolder(const QString& path)
{
    QList<QBAddressBookPerson> people;
    const QDir folder(path);
    const QStringList names = folder.entryList({"*.vcf", "*.VCF"}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        // Checked before opening, so an oversized file is not loaded into memory just to be
        // refused.
        if (file.size() > MaximumFileSize) {
            fail(name, 0, QStringLiteral("the file is larger than %1 bytes").arg(MaximumFileSize));
            continue;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            fail(name, 0, file.errorString());
            continue;
        }
        // Asks for one byte more than allowed, so a file that grew after the size check still
        // exceeds the limit in readData instead of being cut silently.
        people += readData(file.read(MaximumFileSize + 1), name);
        // readData limits each file by itself; this limits the total over the folder and skips the
        // remaining files.
        if (people.size() > MaximumCardCount) {
            people.resize(MaximumCardCount);
            break;
        }
    }
    return people;
}

QBVCardContactsSource::QBVCardContactsSource(const QString& folder) : folder_(folder)
{
}

QString QBVCardContactsSource::folder() const
{
    // The setting is read on every call, so a newly chosen folder counts from the next call on.
    return folder_.isEmpty() ? QBUserDefaults::standardUserDefaults()->stringForKey(FolderKey) : folder_;
}

void QBVCardContactsSource::setFolder(const QString& path) const
{
    // An empty path is ignored, so this cannot clear the setting.
    if (canChooseFolder() && !path.isEmpty())
        QBUserDefaults::standardUserDefaults()->setObject(path, FolderKey);
}

QList<QBAddressBookPerson> QBVCardContactsSource::people() const
{
    const QString path = folder();
    if (path.isEmpty())
        return {};
    // The reader lives only for this call, so from here its errors are seen in the log alone.
    QBVCardReader reader;
    QList<QBAddressBookPerson> people = reader.readFolder(path);
    // Stable, so people who compare equal stay in file and card order.
    std::stable_sort(people.begin(), people.end(),
                     [](const QBAddressBookPerson& a, const QBAddressBookPerson& b) { return a.compare(b) < 0; });
    return people;
}

QString QBVCardContactsSource::emptyListMessage() const
{
    if (folder().isEmpty())
        return QBFrameworkLocalizedString(QStringLiteral("No contacts folder is chosen in the settings."));
    return QBFrameworkLocalizedString(QStringLiteral("No contacts in the chosen folder."));
}
