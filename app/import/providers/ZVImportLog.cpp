#include "import/providers/ZVImportLog.h"

#include "foundation/QBStringExtensions.h"

#include <algorithm>

namespace {

// QB::stringForEmbeddingInHTML over Latin-1 bytes, appended to the result.
void appendEscapedLatin1(QString& result, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype plain = 0;
    const auto flush = [&](qsizetype end) {
        if (end > plain)
            result += QLatin1StringView(data + plain, end - plain);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char* entity = nullptr;
        qsizetype skip = 0;
        switch (data[i]) {
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '&': entity = "&amp;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&apos;"; break;
        case '\r':
            entity = "<br>";
            if (i + 1 < size && data[i + 1] == '\n')
                skip = 1;
            break;
        case '\n': entity = "<br>"; break;
        default: continue;
        }
        flush(i);
        result += QLatin1StringView(entity);
        i += skip;
        plain = i + 1;
    }
    flush(size);
}

bool isLatin1Of(const QString& text, const QByteArray& bytes)
{
    if (text.size() != bytes.size())
        return false;
    const QChar* characters = text.constData();
    const char* data = bytes.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (characters[i].unicode() != uchar(data[i]))
            return false;
    }
    return true;
}

bool fitsLatin1(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
}

} // namespace

QString ZVImportLog::text() const
{
    if (!hasStatement_)
        return head_;
    QString result;
    const qsizetype statementSize = statementIsLatin1_ ? statementLatin1_.size() : statementText_.size();
    result.reserve(head_.size() + statementSize + statementSize / 4 + tail_.size());
    result += head_;
    if (statementIsLatin1_)
        appendEscapedLatin1(result, statementLatin1_);
    else
        result += QB::stringForEmbeddingInHTML(statementText_);
    result += tail_;
    return result;
}

void ZVImportLog::setText(const QString& html)
{
    *this = ZVImportLog();
    head_ = html;
}

void ZVImportLog::append(const QString& html)
{
    (hasStatement_ ? tail_ : head_) += html;
}

void ZVImportLog::appendLatin1Statement(const QByteArray& bytes)
{
    if (hasStatement_)
        setText(this->text());
    hasStatement_ = true;
    statementIsLatin1_ = true;
    statementLatin1_ = bytes;
}

void ZVImportLog::removeStatement()
{
    if (!hasStatement_)
        return;
    QString lines = head_ + tail_;
    *this = ZVImportLog();
    head_ = std::move(lines);
}

void ZVImportLog::appendStatement(const QString& text, const QByteArray& bytes)
{
    if (hasStatement_)
        setText(this->text());
    hasStatement_ = true;
    if (isLatin1Of(text, bytes)) {
        statementIsLatin1_ = true;
        statementLatin1_ = bytes;
    } else if (fitsLatin1(text)) {
        statementIsLatin1_ = true;
        statementLatin1_ = text.toLatin1();
    } else {
        statementText_ = text;
    }
}
