#pragma once

#include "foundation/QBLink.h"

#include <QString>

// A link to a message of the user's mail program, by its message identifier.
class QBMailLink : public QBLink {
    QB_RUNTIME_CLASS(QBMailLink)

public:
    QBMailLink() = default;
    QBMailLink(const QString& mailID, const QString& subject);
    ~QBMailLink() override;

    // The message identifier: the text between "<" and ">" of the message's address.
    const QString& mailID() const { return mailID_; }
    void setMailID(const QString& mailID);
    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject);

    // The subject, or the localised "NoSubject" text when it is empty.
    QString name() const override;
    QImage icon() const override;
    // Opens the message through its "message:" address, the identifier percent-escaped.
    void show() override;
    // True for another mail link with an equal identifier.
    bool isEqualToLink(const QBLink* other) const override;

    // Archive keys "mailID" and "subject".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // The address that show() opens: "message:%3C<escaped identifier>%3E".
    QUrl messageURL() const;

    // Clipboard and drag-and-drop: a "message:" address in "text/uri-list", with the
    // subject taken from "text/x-moz-url" (address, line break, title) when present.
    static QString pasteboardType();
    // One link for a "message:%3C…%3E" address; nullopt otherwise.
    static std::optional<std::vector<std::unique_ptr<QBMailLink>>> linksFromPasteboard(const QMimeData* data);

private:
    QString mailID_;
    QString subject_;
};
