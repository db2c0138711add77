/*
 * Turns the bytes of a string table into a hash of keys and texts. load reads a file and hands its
 * bytes to parse, which decodes them and runs a one-pass Parser over the text. The Parser keeps a
 * single position that moves only forward. Entries collect in a local hash that replaces the
 * table's own only after the whole text has parsed, so a failed load or parse leaves the earlier
 * entries in place.
 */
#include "platform/QBStringTable.h"

#include "platform/QBLogging.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A slash counts as a bare character, so a//b is one token: a comment opens only where no bare
// token is being read.
bool isBareChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-' || c == u'$' || c == u'/' || c == u':';
}

// Keeps a reference to the text, which must outlive the parser.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text) {}

    bool run(QHash<QString, QString>& entries, QBError* error)
    {
        while (skipSpaceAndComments()) {
            if (atEnd())
                return true;
            QString key;
            if (!token(key))
                return fail(error, QStringLiteral("a quoted key was expected"));
            skipSpaceAndComments();
            // Stands when no "=" follows: "OK"; maps OK to OK.
            QString value = key;
            if (peek() == u'=') {
                ++pos_;
                skipSpaceAndComments();
                if (!token(value))
                    return fail(error, QStringLiteral("a quoted value was expected after \"=\""));
                skipSpaceAndComments();
            }
            if (peek() != u';')
                return fail(error, QStringLiteral("\";\" was expected after the entry"));
            ++pos_;
            if (entries.contains(key))
                qCWarning(lcQBPlatform) << "string table: duplicate key" << key << "on line" << line();
            entries.insert(key, value);
        }
        return fail(error, errorText_);
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    // At the end this gives a null character, so the tests for "=", ";" and a quote simply fail
    // there.
    QChar peek() const { return atEnd() ? QChar() : text_.at(pos_); }

    // Counts the newlines before the position, so the first line is 1. An unclosed comment leaves
    // the position at its opening, and that line is the one reported.
    int line() const { return int(QStringView(text_).left(pos_).count(u'\n')) + 1; }

    bool fail(QBError* error, const QString& what) const
    {
        QBError::set(error, QBStringTableErrorDomain, 1,
                     QStringLiteral("Line %1: %2.").arg(line()).arg(what), {{QStringLiteral("line"), line()}});
        return false;
    }

    // False only for an unterminated comment.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++pos_;
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'*') {
                const qsizetype end = text_.indexOf(QStringLiteral("*/"), pos_ + 2);
                if (end < 0) {
                    errorText_ = QStringLiteral("a comment is not closed");
                    return false;
                }
                pos_ = end + 2;
            } else if (c == u'/' && pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'/') {
                const qsizetype end = text_.indexOf(u'\n', pos_);
                pos_ = end < 0 ? text_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // False when no token starts here or a quoted one is malformed. An empty quoted text is a
    // valid token; an empty bare one is not.
    bool token(QString& out)
    {
        out.clear();
        if (peek() == u'"')
            return quoted(out);
        while (!atEnd() && isBareChar(peek()))
            out.append(text_.at(pos_++));
        return !out.isEmpty();
    }

    bool quoted(QString& out)
    {
        ++pos_;
        while (!atEnd()) {
            const QChar c = text_.at(pos_++);
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = text_.at(pos_++);
            switch (e.unicode()) {
            case 'n': out.append(u'\n'); break;
            case 't': out.append(u'\t'); break;
            case 'r': out.append(u'\r'); break;
            case '0': out.append(QChar(0)); break;
            case 'U':
            case 'u': {
                bool ok = false;
                const uint code = QStringView(text_).mid(pos_, 4).toUInt(&ok, 16);
                // Near the end mid gives fewer than four characters, which may still read as a
                // number, so the length is checked too: a text ending in \U41 is refused.
                if (!ok || pos_ + 4 > text_.size())
                    return false;
                pos_ += 4;
                // One escape gives one UTF-16 unit, so a character above U+FFFF needs two, as in
                // \UD83D\UDE00.
                out.append(QChar(char16_t(code)));
                break;
            }
            default: out.append(e); break; // \" \' \\ and any other character stand for themselves
            }
        }
        return false;
    }

    const QString& text_;
    qsizetype pos_ = 0;
    QString errorText_;
};

} // namespace

bool QBStringTable::parse(const QByteArray& bytes, QBError* error)
{
    // Without a byte-order mark, as in an empty file, no encoding is detected and UTF-8 is
    // assumed.
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        QBError::set(error, QBStringTableErrorDomain, 2, QStringLiteral("The table is not valid UTF-8 or UTF-16 text."));
        return false;
    }
    QHash<QString, QString> entries;
    if (!Parser(text).run(entries, error))
        return false;
    entries_ = std::move(entries);
    return true;
}

bool QBStringTable::load(const QString& path, QBError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QBError::set(error, QBStringTableErrorDomain, 3,
                     QStringLiteral("The string table \"%1\" cannot be read: %2").arg(path, file.errorString()));
        return false;
    }
    return parse(file.readAll(), error);
}
