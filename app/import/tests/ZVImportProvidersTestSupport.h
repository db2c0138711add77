#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QThread>

#include <functional>

#include "ZVImportTestSupport.h"
#include "accounts/ZVSecretStore.h"
#include "import/providers/ZVImportDataProvider.h"

// The keychain of the import tests: items in memory.
class ZVImportMemorySecretStore : public ZVSecretStore {
public:
    // The newline between service and account keeps pairs such as "ab" with "c" and "a" with "bc"
    // on different keys. An unknown pair gives a null string and leaves error untouched.
    QString password(const QString& service, const QString& account, QBError* error = nullptr) override
    {
        Q_UNUSED(error);
        return items.value(service + u'\n' + account);
    }
    bool setPassword(const QString& password, const QString& service, const QString& account,
                     QBError* error = nullptr) override
    {
        Q_UNUSED(error);
        // An empty password erases the entry, so items holds no empty values.
        if (password.isEmpty())
            items.remove(service + u'\n' + account);
        else
            items.insert(service + u'\n' + account, password);
        return true;
    }

    QHash<QString, QString> items;
};

// One statement line of the test statements.
struct ZVTestStatementLine {
    QByteArray date;   // yyyyMMdd
    QByteArray amount;
    QByteArray FITID;
    QByteArray name = "Line";
};

// An OFX 1 bank statement in SGML, code page 1252.
inline QByteArray ZVTestOFXStatement(const QByteArray& accountID, const QList<ZVTestStatementLine>& lines,
                                     const QByteArray& accountType = "CHECKING")
{
    QByteArray text = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
                      "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"
                      "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
                      "<DTSERVER>20240310120000\r\n<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n"
                      "<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
                      "<STMTRS>\r\n<CURDEF>EUR\r\n<BANKACCTFROM>\r\n<BANKID>30004\r\n<ACCTID>"
                      + accountID + "\r\n<ACCTTYPE>" + accountType + "\r\n</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n"
                      "<DTSTART>20240101\r\n<DTEND>20240310\r\n";
    for (const ZVTestStatementLine& line : lines) {
        text += "<STMTTRN>\r\n<TRNTYPE>OTHER\r\n<DTPOSTED>" + line.date + "\r\n<TRNAMT>" + line.amount + "\r\n";
        // An empty FITID leaves the element out altogether, which is how a test gets a line
        // without an ID.
        if (!line.FITID.isEmpty())
            text += "<FITID>" + line.FITID + "\r\n";
        text += "<NAME>" + line.name + "\r\n</STMTTRN>\r\n";
    }
    text += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n<BALAMT>0\r\n<DTASOF>20240310\r\n</LEDGERBAL>\r\n</STMTRS>\r\n"
            "</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
    return text;
}

// Runs the event loop until the condition holds or ten seconds have passed.
inline bool ZVRunUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The import tests' fixture with a keychain in memory.
class ZVProvidersTest : public ZVImportTest {
protected:
    void SetUp() override
    {
        ZVImportTest::SetUp();
        ZVImportDataProvider::setSecretStore(&secrets);
    }
    void TearDown() override
    {
        // The providers were given the address of a member, so it is withdrawn before the fixture
        // is destroyed.
        ZVImportDataProvider::setSecretStore(nullptr);
        ZVImportTest::TearDown();
    }

    ZVImportMemorySecretStore secrets;
};
