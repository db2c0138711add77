/*
 * Cuts QIF text into sections, records and fields in one forward pass, and gets the element tree
 * of OFX text from ZVOFXDocument. A "!" line opens a section, "^" closes a record, and other lines
 * add a field to the open record. Section and record are created on demand, so text without a
 * header still gives a section, with an empty type.
 */
#include "import/readers/ZVQIFImportPluginAdditions.h"

#include <QHash>
#include <QRegularExpression>

#include "import/readers/ZVOFXDocument.h"
#include "sync/http/QBXMLNode.h"

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

QStringView trimmedOfBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}

QString sectionType(const QString& value)
{
    // "Type:Bank" gives "Bank"; a header without the prefix, such as "Account", is kept whole.
    static const QRegularExpression header(QStringLiteral("^Type:(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = header.match(value);
    return match.hasMatch() ? match.captured(1) : value;
}

} // namespace

namespace ZVQIFImportPluginAdditions {

QList<QIFArray> QIFArrays(const QString& text)
{
    QList<QIFArray> sections;
    // One shared text per field code: a file has few codes and many fields.
    QHash<QChar, QString> codes;
    // Both pointers lead into growing lists, so they are taken again after each append, which may
    // move the elements; null means none is open.
    QIFArray* section = nullptr;
    QIFRecord* record = nullptr;
    qsizetype line = 1;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size) {
        // Blank lines and leading blanks never reach the reader.
        while (i < size && (text[i].isSpace())) {
            // A "\r\n" pair counts once, at its "\n".
            if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= size || text[i + 1] != u'\n')))
                ++line;
            ++i;
        }
        if (i >= size)
            break;
        qsizetype end = i;
        while (end < size && !isLineEnd(text[end]))
            ++end;
        const QChar code = text[i];
        // text[i] is no space here, so end is at least i + 1 and the length cannot go negative.
        const QString value = trimmedOfBlanks(QStringView(text).sliced(i + 1, end - i - 1)).toString();
        i = end;
        if (code == u'!') {
            sections.append(QIFArray());
            section = &sections.last();
            section->setType(sectionType(value));
            record = nullptr;
            continue;
        }
        if (!section) {
            sections.append(QIFArray());
            section = &sections.last();
        }
        // Runs for "^" too, so a "^" straight after a header or another "^" leaves an empty
        // record.
        if (!record) {
            section->items().append(QIFRecord());
            record = &section->items().last();
        }
        if (code == u'^') {
            record = nullptr;
        } else {
            QString& name = codes[code];
            if (name.isNull())
                name = QString(code);
            record->append(QIFField(name, value, line));
        }
    }
    return sections;
}

std::unique_ptr<QBXMLNode> OFXRootNode(const QString& text)
{
    const std::optional<ZVOFXDocument> document
        = ZVOFXDocument::documentWithData(text.toUtf8(), QStringLiteral("UTF-8"), false);
    return document ? document->nodeTree() : nullptr;
}

} // namespace ZVQIFImportPluginAdditions
