#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Small text services used across the system. Every function is pure apart
// from uniqueID() and temporaryPathWithExtension().

namespace QB {
// A new identifier: the 36-character upper-case text of a fresh random
// (version 4) UUID, drawn from a per-thread generator seeded by the system.
QString uniqueID();
// The temporary folder joined with a process-wide unique name, then "." and the
// extension when it is not empty.
QString temporaryPathWithExtension(const QString& extension);
// The text repeated count times.
QString stringWithCharacter(const QString& text, qsizetype count);

// The text as a key of the application's string table, or of the framework's
// own; a missing key gives the key itself.
QString localizedString(const QString& key);
QString libraryLocalizedString(const QString& key);

// Digests of the UTF-8 bytes as lower-case hexadecimal text.
QString MD5(const QString& text);
QString SHA1(const QString& text);
QString SHA256(const QString& text);
QString HMACMD5WithKey(const QString& text, const QString& key);

// -1, 0 or 1, comparing runs of digits by their numeric value ("File 2" < "File 10"),
// everything else code unit by code unit (case-sensitive).
int numericCompare(const QString& text, const QString& other);
// The number a text of ASCII digits spells (at most 19 of them, which 64 bits hold); none
// for any other text, the empty one included.
std::optional<quint64> decimalDigitsValue(QStringView text);
// Versions of dot-separated integers; with equal leading parts, more parts is larger.
int compareToVersion(const QString& version, const QString& other);

QString firstLetterCapitalizedString(const QString& text);
QString firstLetterUncapitalizedString(const QString& text);

// Percent-encoding in the given text encoding (QBStringEncoding values): only
// letters, digits, "-", ".", "_" and "~" stay as they are. nullopt when the
// encoding cannot hold the text or is unknown.
std::optional<QString> URLEncodedStringUsingEncoding(const QString& text, qint64 encoding);
// "+" becomes a space, percent escapes become bytes read in the encoding; a
// malformed escape stays as it stands. nullopt when the bytes are not text in
// the encoding.
std::optional<QString> URLDecodedStringUsingEncoding(const QString& text, qint64 encoding);
// name=value pairs split at "&", decoded as UTF-8; a later name replaces an
// earlier one. Pairs that do not decode are left out.
QMap<QString, QString> URLQueryParameters(const QString& query);

// Whether the text is a valid XML tag name; corrected receives the name with the
// offending characters replaced by "_" (always, even for a valid name).
bool isValidXMLTag(const QString& text, QString* corrected = nullptr);

// "<", ">", "&", '"' and "'" as entities and each line break as "<br>", in one pass.
QString stringForEmbeddingInHTML(const QString& text);
// Decodes the character references of HTML 4.01 (case-sensitive names) and
// numeric references; anything it does not recognise stays as it stands.
QString stringByDecodingHTMLEntities(const QString& text);
} // namespace QB

// A whole-text match of a case-insensitive ICU regular expression: ranges of the
// match (group 0) and of each capture group, as (start, length); a group that
// took no part has start -1.
struct QBPatternMatch {
    QList<std::pair<qsizetype, qsizetype>> ranges;
    QStringList captured;

    qsizetype numberOfRanges() const { return ranges.size(); }
    std::pair<qsizetype, qsizetype> rangeAtIndex(qsizetype index) const { return ranges.value(index, {-1, 0}); }
};
namespace QB {
// nullopt when the pattern is invalid, does not match the whole text, or runs
// past the matcher's time or stack limits.
std::optional<QBPatternMatch> patternMatch(const QString& text, const QString& pattern);
// Every match of the case-insensitive pattern replaced by the template ("$1"
// stands for a group). nullopt for an invalid pattern or template.
std::optional<QString> stringByReplacingOccurrencesOfPattern(const QString& text, const QString& pattern,
                                                             const QString& replacement);

// Object paths: names joined by " : ", split at ":" with white space trimmed.
QStringList objectPathComponents(const QString& path);
std::optional<QString> firstObjectPathComponent(const QString& path);
std::optional<QString> stringByDeletingFirstObjectPathComponent(const QString& path);
QString stringByAppendingObjectPathComponent(const QString& path, const QString& component);
QString stringByStandardizingObjectPathComponents(const QString& path);
} // namespace QB
