#pragma once

#include <QByteArray>
#include <QString>

// A data provider's HTML log. The decoded statement it shows is by far its
// largest part, so it is held once in its most compact exact form (the
// statement's own bytes, shared, when they are that text in Latin-1; else
// its Latin-1 bytes; else the text) and escaped for HTML only when the whole
// log is read. The text read is the same as if it had been escaped and
// appended at once.
class ZVImportLog {
public:
    bool isEmpty() const
    {
        return head_.isEmpty() && tail_.isEmpty() && statementLatin1_.isEmpty() && statementText_.isEmpty();
    }
    QString text() const;
    // Replaces everything.
    void setText(const QString& html);
    void append(const QString& html);
    // Appends the statement decoded from the bytes, escaped for HTML.
    void appendStatement(const QString& text, const QByteArray& bytes);
    // The same for bytes that are their own Latin-1 text, without decoding them.
    void appendLatin1Statement(const QByteArray& bytes);
    // Drops the statement and keeps the lines around it.
    void removeStatement();

private:
    // The HTML before the statement (all of it when there is none), the
    // statement, and the HTML after it.
    QString head_;
    bool hasStatement_ = false;
    bool statementIsLatin1_ = false;
    QByteArray statementLatin1_;
    QString statementText_;
    QString tail_;
};
