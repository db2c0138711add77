/*
 * Turns a bank list in binary or XML property list form into a list of checked records. read()
 * picks the form by the leading bytes, and both readers pass each record through checked(), so the
 * rules on types, lengths and addresses stand in one place. A bad value costs only its key and a
 * non-dictionary item only itself, whereas a broken structure costs the whole list.
 */
#include "ZVBankListReader.h"

#include "platform/QBBinaryPropertyListReader.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace {

// Each kind is a rule in checked(); the two URL kinds are texts that must also pass hasScheme().
enum class Kind { Text, Boolean, SecureURL, WebURL };

// The one table of accepted keys: checked() copies nothing else, and readBinary() looks up nothing
// else. A new setting has to be added here to come through.
const QList<std::pair<QString, Kind>>& knownKeys()
{
    static const QList<std::pair<QString, Kind>> keys = {
        {QStringLiteral("name"), Kind::Text},
        {QStringLiteral("country"), Kind::Text},
        {QStringLiteral("iconURL"), Kind::SecureURL},
        {QStringLiteral("webURL"), Kind::WebURL},
        {QStringLiteral("serverURL"), Kind::SecureURL},
        {QStringLiteral("organization"), Kind::Text},
        {QStringLiteral("institutionIDEnabled"), Kind::Boolean},
        {QStringLiteral("institutionID"), Kind::Text},
        {QStringLiteral("bankIDEnabled"), Kind::Boolean},
        {QStringLiteral("bankID"), Kind::Text},
        {QStringLiteral("brokerIDEnabled"), Kind::Boolean},
        {QStringLiteral("brokerID"), Kind::Text},
    };
    return keys;
}

// A text value past this length is no setting of a bank.
constexpr qsizetype MaximumTextLength = 2048;

bool hasScheme(const QString& text, std::initializer_list<const char*> schemes)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    for (const char* scheme : schemes)
        if (url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Builds a new map rather than removing from the old one, so an unknown key cannot slip through.
// An absent key gives an invalid variant, which matches neither type and is left out.
QVariantMap ZVBankListReader::checked(const QVariantMap& record)
{
    QVariantMap kept;
    for (const auto& [key, kind] : knownKeys()) {
        const QVariant value = record.value(key);
        if (kind == Kind::Boolean) {
            // Only a real boolean counts: the text "true" is dropped, not converted.
            if (value.typeId() == QMetaType::Bool)
                kept.insert(key, value);
            continue;
        }
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString();
        // Longer texts are dropped whole, since a shortened identifier or address would be a
        // different one. A text of exactly 2048 characters is kept.
        if (text.size() > MaximumTextLength)
            continue;
        if (kind == Kind::SecureURL && !hasScheme(text, {"https"}))
            continue;
        if (kind == Kind::WebURL && !hasScheme(text, {"https", "http"}))
            continue;
        kept.insert(key, text);
    }
    return kept;
}

// Input over the size limit is refused before any parsing. Bytes without the binary form's
// signature are tried as XML, so empty input ends there as a parse error.
std::optional<QList<QVariantMap>> ZVBankListReader::read(const QByteArray& bytes)
{
    if (bytes.size() > MaximumBytes)
        return std::nullopt;
    return bytes.startsWith("bplist00") ? readBinary(bytes) : readXML(bytes);
}

std::optional<QList<QVariantMap>> ZVBankListReader::readBinary(const QByteArray& bytes)
{
    using R = QBBinaryPropertyListReader;
    R reader;
    R::Limits limits;
    limits.maxBytes = MaximumBytes;
    // The three levels the list needs: the array, its records and their values.
    limits.maxDepth = 3;
    if (!reader.read(bytes, limits) || !reader.isType(reader.root(), R::Type::Array))
        return std::nullopt;
    QList<QVariantMap> records;
    // Items past the limit are ignored without failing the list. The limit counts array positions
    // here, so a skipped item uses one up, whereas readXML() counts the records it keeps.
    const quint32 count = std::min<quint32>(reader.count(reader.root()), MaximumRecords);
    for (quint32 index = 0; index < count; ++index) {
        const R::Object item = reader.item(reader.root(), index);
        if (!reader.isType(item, R::Type::Dictionary))
            continue;
        QVariantMap record;
        for (const auto& [key, kind] : knownKeys()) {
            const std::optional<R::Object> value = reader.value(item, key.toUtf8());
            if (!value)
                continue;
            // A value of any other type is not copied, which makes its key missing.
            if (reader.isType(*value, R::Type::Boolean))
                record.insert(key, reader.boolean(*value));
            else if (reader.isType(*value, R::Type::String))
                record.insert(key, reader.string(*value));
        }
        records.append(checked(record));
    }
    return records;
}

// <plist><array><dict><key>…</key><string>…</string> or <true/>/<false/>…</dict>…</array></plist>;
// any other element inside a record makes that value missing, any other structure fails.
std::optional<QList<QVariantMap>> ZVBankListReader::readXML(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    QList<QVariantMap> records;
    int depth = 0; // 1 plist, 2 array, 3 dict, 4 a value
    bool sawArray = false;
    QVariantMap record;
    // The key waiting for its value. Each value clears it, so in
    // <key>name</key><string>A</string><string>B</string> the B has no key and is dropped.
    QString key;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            // A document type may declare entities: the list's form needs none.
            if (!xml.entityDeclarations().isEmpty())
                return std::nullopt;
            continue;
        }
        // Reported for an entity the parser could not resolve; predefined ones such as &amp;
        // arrive as plain text.
        if (token == QXmlStreamReader::EntityReference)
            return std::nullopt;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            if ((depth == 1 && name != u"plist") || (depth == 2 && name != u"array") || depth > 4)
                return std::nullopt;
            if (depth == 2)
                sawArray = true;
            if (depth == 3) {
                if (name != u"dict") {
                    // Skipping also consumes the item's end tag, so no EndElement will come to
                    // lower the depth, and it is lowered here.
                    xml.skipCurrentElement();
                    --depth;
                    continue;
                }
                record.clear();
                key.clear();
            }
            if (depth == 4) {
                if (name == u"key") {
                    key = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                } else if (name == u"string") {
                    // An element nested inside the text raises a parser error, which ends the loop
                    // and fails the whole list.
                    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    if (!key.isEmpty())
                        record.insert(key, text);
                    key.clear();
                } else if (name == u"true" || name == u"false") {
                    // The name is compared before skipCurrentElement() moves the parser on, as it
                    // is a view into the parser's current token.
                    if (!key.isEmpty())
                        record.insert(key, name == u"true");
                    key.clear();
                    xml.skipCurrentElement();
                } else {
                    // A value of another type: that key is missing.
                    key.clear();
                    xml.skipCurrentElement();
                }
                // Each branch above has read past its element's end tag, so the level is closed
                // here.
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // The end of a <dict>: values and skipped items have consumed their own end tags and
            // do not arrive here.
            if (depth == 3) {
                if (records.size() < MaximumRecords)
                    records.append(checked(record));
            }
            --depth;
        }
    }
    // Input that breaks off is an error too, and the records gathered so far are discarded. An
    // empty <array/> gives an empty list, but a <plist/> without an array gives none.
    if (xml.hasError() || !sawArray)
        return std::nullopt;
    return records;
}
