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

// A field under construction: a single run of the text stays a view until a
// second piece joins it, so that most fields cost one exact allocation.
class Field {
public:
    explicit Field(const char16_t* text) : text_(text) {}

    void append(qsizetype start, qsizetype length)
    {
        if (length == 0)
            return;
        if (!joined_ && length_ == 0) {
            start_ = start;
            length_ = length;
            return;
        }
        if (!joined_) {
            buffer_ = QString(reinterpret_cast<const QChar*>(text_ + start_), length_);
            joined_ = true;
        }
        buffer_.append(QStringView(text_ + start, length));
    }
    bool isEmpty() const { return joined_ ? buffer_.isEmpty() : length_ == 0; }
    QString take()
    {
        QString result = joined_ ? std::move(buffer_)
                                 : (length_ ? QString(reinterpret_cast<const QChar*>(text_ + start_), length_)
                                            : QString(QLatin1String("")));
        buffer_ = QString();
        joined_ = false;
        length_ = 0;
        return result;
    }

private:
    const char16_t* text_;
    qsizetype start_ = 0;
    qsizetype length_ = 0;
    bool joined_ = false;
    QString buffer_;
};

class RowScanner {
public:
    RowScanner(QStringView text, std::optional<char16_t> separator) : text_(text), separator_(separator) {}

    bool atEnd() const { return position_ >= text_.size(); }

    // Reads the next row; returns false for a row without fields (blank lines).
    bool readRow(QStringList* fields)
    {
        fields->clear();
        Field field(text_.utf16());
        bool quoted = false;
        const qsizetype n = text_.size();
        const char16_t* data = text_.utf16();
        while (position_ < n) {
            const qsizetype start = position_;
            while (position_ < n && !isStop(data[position_]))
                ++position_;
            field.append(start, position_ - start);
            if (position_ >= n)
                break;
            const char16_t c = data[position_];
            if (c == u'"') {
                ++position_;
                if (quoted && position_ < n && data[position_] == u'"') {
                    field.append(position_, 1); // the second quote of the pair
                    ++position_;
                } else {
                    quoted = !quoted;
                }
            } else if (separator_ && c == *separator_) {
                ++position_;
                if (quoted) {
                    field.append(position_ - 1, 1);
                } else {
                    fields->append(field.take());
                    while (position_ < n && data[position_] != *separator_ && isWhiteSpace(data[position_]))
                        ++position_;
                }
            } else {
                const qsizetype breakStart = position_;
                while (position_ < n && isLineBreak(data[position_]))
                    ++position_;
                if (!quoted)
                    break;
                field.append(breakStart, position_ - breakStart);
            }
        }
        if (!(field.isEmpty() && fields->isEmpty()))
            fields->append(field.take());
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

namespace QB {
QVariantList CSVRowsWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader,
                                  QStringList* header)
{
    const std::optional<char16_t> separatorCharacter =
        separator.isEmpty() ? std::nullopt : std::optional<char16_t>(separator.at(0).unicode());
    RowScanner scanner(text, separatorCharacter);
    QVariantList rows;
    // Each line break ends at most one row: reserving for them spares the
    // repeated growth of a list of a million rows.
    qsizetype lineFeeds = text.count(QLatin1Char('\n'));
    if (lineFeeds == 0)
        lineFeeds = text.count(QLatin1Char('\r'));
    rows.reserve(lineFeeds + 1);
    QStringList fields;
    qsizetype lastWidth = 0;
    QStringList names;
    bool haveHeader = false;

    while (!scanner.atEnd()) {
        if (!scanner.readRow(&fields))
            continue;
        if (!hasHeader && !createHeader) {
            lastWidth = fields.size();
            rows.append(QVariant(std::move(fields)));
            fields = QStringList();
            fields.reserve(lastWidth);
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
} // namespace QB
