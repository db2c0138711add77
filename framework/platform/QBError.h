#pragma once

#include <QString>
#include <QVariantMap>

// An error value carried to the edge: a domain, a code and an English message.
// Bad input is reported with one of these; nothing throws across a public boundary.
class QBError {
public:
    QBError() = default;
    QBError(QString domain, int code, QString message, QVariantMap userInfo = {});

    bool isNull() const { return domain_.isEmpty() && code_ == 0; }
    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& message() const { return message_; }
    const QVariantMap& userInfo() const { return userInfo_; }

    // Fills an optional error out-parameter; does nothing for nullptr.
    static void set(QBError* out, QString domain, int code, QString message, QVariantMap userInfo = {});

private:
    QString domain_;
    int code_ = 0;
    QString message_;
    QVariantMap userInfo_;
};
