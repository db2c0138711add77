#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// OFX statements written the way banks write them, in either form.
namespace ZVOFXTestStatements {

struct Entry {
    QByteArray type = "DEBIT";
    QByteArray date = "20240115120000.000[-5:EST]";
    QByteArray amount = "-12.50";
    QByteArray fitid;
    QByteArray name;
    QByteArray memo;
    QByteArray checkNumber;
    // An empty MEMO leaf, unclosed in SGML.
    bool emptyMemo = false;
};

enum class Form { SGML, XML };

QByteArray SGMLHeader(const QByteArray& charset = "1252", const QByteArray& encoding = "USASCII");
QByteArray XMLHeader(const QByteArray& encoding = "UTF-8");
// A leaf: with its end tag in the XML form, without in SGML.
QByteArray leaf(Form form, const QByteArray& name, const QByteArray& text);
QByteArray signOn(Form form);
QByteArray bankStatement(Form form, const QList<Entry>& entries, const QByteArray& accountType = "CHECKING",
                         const QByteArray& accountID = "123456789");
// Header, sign-on and the message sets, wrapped in OFX.
QByteArray statementFile(Form form, const QByteArray& messageSets);

} // namespace ZVOFXTestStatements
