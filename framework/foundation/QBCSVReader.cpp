#include "foundation/QBCSVReader.h"

#include "foundation/QBArrayExtensions.h"

#include <QVariantMap>

#include <optional>

namespace {

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char16_t c)
{
    if (c == u'\t' || c == u' ')
        return true;
    if (c < 0x80)
        return false;
    return QChar::category(char32_t(c)) == QChar::Separator_Space;
}

class RowScanner {
public:
    RowScanner(QStringView text, std::optional<char16_t> separator) : text_(text), separator_(separator) {}

    bool atEnd() const { return position_ >= text_.size(); }

    // Reads the next row; returns false for a row without fields (blank lines).
    bool readRow(QStringList* fields)
    {
        fields->clear();
        QString field;
        bool quoted = false;
        const qsizetype n = text_.size();
        const char16_t* data = text_.utf16();
        while (position_ < n) {
            const qsizetype start = position_;
            while (position_ < n && !isStop(data[position_]))
                ++position_;
            if (position_ > start)
                field.append(QStringView(data + start, position_ - start));
            if (position_ >= n)
                break;
            const char16_t c = data[position_];
            if (c == u'"') {
                ++position_;
                if (quoted && position_ < n && data[position_] == u'"') {
                    ++position_;
                    field.append(QLatin1Char('"'));
                } else {
                    quoted = !quoted;
                }
            } else if (separator_ && c == *separator_) {
                ++position_;
                if (quoted) {
                    field.append(QChar(c));
                } else {
                    fields->append(field);
                    field.clear();
                    while (position_ < n && data[position_] != *separator_ && isWhiteSpace(data[position_]))
                        ++position_;
                }
            } else {
                const qsizetype breakStart = position_;
                while (position_ < n && isLineBreak(data[position_]))
                    ++position_;
                if (!quoted)
                    break;
                field.append(QStringView(data + breakStart, position_ - breakStart));
            }
        }
        if (!(field.isEmpty() && fields->isEmpty()))
            fields->append(field);
        return !fields->isEmpty();
    }

private:
    bool isStop(char16_t c) const
    {
        return c == u'"' || c == u'\n' || c == u'\r' || (separator_ && c == *separator_);
    }

    QStringView text_;
    std::optional<char16_t> separator_;
    qsizetype position_ = 0;
};

const QString duplicateFormat = QStringLiteral("%1 (%2)");

} // namespace

QVariantList CSVRowsWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader,
                                  QStringList* header)
{
    const std::optional<char16_t> separatorCharacter =
        separator.isEmpty() ? std::nullopt : std::optional<char16_t>(separator.at(0).unicode());
    RowScanner scanner(text, separatorCharacter);
    QVariantList rows;
    QStringList fields;
    QStringList names;
    bool haveHeader = false;

    while (!scanner.atEnd()) {
        if (!scanner.readRow(&fields))
            continue;
        if (!hasHeader && !createHeader) {
            rows.append(QVariant(fields));
            continue;
        }
        if (!haveHeader) {
            haveHeader = true;
            if (hasHeader) {
                for (qsizetype i = 0; i < fields.size(); ++i) {
                    const QString name = fields[i].isEmpty() ? QString::number(i) : fields[i];
                    names.append(uniqueValue(names, name, duplicateFormat));
                }
                continue;
            }
        }
        QVariantMap row;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i == names.size()) {
                QString name = QString::number(i);
                if (!fields[i].isEmpty())
                    name += QStringLiteral(" (%1)").arg(fields[i]);
                names.append(uniqueValue(names, name, duplicateFormat));
            }
            row.insert(names[i], fields[i]);
        }
        rows.append(row);
    }
    if (haveHeader && header)
        *header = names;
    return rows;
}
