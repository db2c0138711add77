/*
 * Builds OFX statements as bytes for the reader tests, in SGML or XML form. A caller passes its
 * entries to bankStatement and hands the result to statementFile, which puts the matching header
 * and the sign-on in front. The same Form has to go to both calls, because it decides in every
 * leaf whether an end tag is written. Texts are copied without escaping.
 */
#include "ZVOFXTestStatements.h"

namespace ZVOFXTestStatements {

QByteArray SGMLHeader(const QByteArray& charset, const QByteArray& encoding)
{
    // The empty line at the end separates the header from the OFX body.
    return "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:" + encoding
           + "\r\nCHARSET:" + charset + "\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
}

QByteArray XMLHeader(const QByteArray& encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding
           + "\" standalone=\"no\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
             "NEWFILEUID=\"NONE\"?>\n";
}

QByteArray leaf(Form form, const QByteArray& name, const QByteArray& text)
{
    // For CODE and 0 this gives "<CODE>0</CODE>" in XML and "<CODE>0" in SGML, where the line end
    // or next tag closes the value. Markup characters in the text must come already escaped.
    return "<" + name + ">" + text + (form == Form::XML ? "</" + name + ">\n" : QByteArray("\n"));
}

QByteArray signOn(Form form)
{
    return "<SIGNONMSGSRSV1><SONRS><STATUS>" + leaf(form, "CODE", "0") + leaf(form, "SEVERITY", "INFO")
           + "</STATUS>" + leaf(form, "DTSERVER", "20240131") + leaf(form, "LANGUAGE", "ENG")
           + "</SONRS></SIGNONMSGSRSV1>\n";
}

QByteArray bankStatement(Form form, const QList<Entry>& entries, const QByteArray& accountType, const QByteArray& accountID)
{
    QByteArray list;
    for (const Entry& entry : entries) {
        list += "<STMTTRN>\n" + leaf(form, "TRNTYPE", entry.type) + leaf(form, "DTPOSTED", entry.date)
                + leaf(form, "TRNAMT", entry.amount) + leaf(form, "FITID", entry.fitid);
        // Optional leaves are left out altogether when empty, so a default Entry has no CHECKNUM,
        // NAME or MEMO.
        if (!entry.checkNumber.isEmpty())
            list += leaf(form, "CHECKNUM", entry.checkNumber);
        if (!entry.name.isEmpty())
            list += leaf(form, "NAME", entry.name);
        // The flag is what tells an empty MEMO from an absent one: with it set, SGML gets "<MEMO>"
        // and a line end with nothing between.
        if (!entry.memo.isEmpty() || entry.emptyMemo)
            list += leaf(form, "MEMO", entry.memo);
        list += "</STMTTRN>\n";
    }
    QByteArray from = leaf(form, "BANKID", "021000021") + leaf(form, "ACCTID", accountID);
    // An empty account type gives an account without the ACCTTYPE leaf.
    if (!accountType.isEmpty())
        from += leaf(form, "ACCTTYPE", accountType);
    return "<BANKMSGSRSV1><STMTTRNRS>" + leaf(form, "TRNUID", "1") + "<STATUS>" + leaf(form, "CODE", "0")
           + leaf(form, "SEVERITY", "INFO") + "</STATUS><STMTRS>" + leaf(form, "CURDEF", "USD") + "<BANKACCTFROM>"
           + from + "</BANKACCTFROM><BANKTRANLIST>" + leaf(form, "DTSTART", "20240101")
           + leaf(form, "DTEND", "20240131") + list + "</BANKTRANLIST><LEDGERBAL>" + leaf(form, "BALAMT", "100.00")
           + leaf(form, "DTASOF", "20240131") + "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1>\n";
}

QByteArray statementFile(Form form, const QByteArray& messageSets)
{
    // Uses the headers' default encodings, so a test for another charset has to join the pieces
    // itself.
    return (form == Form::XML ? XMLHeader() : SGMLHeader()) + "<OFX>\n" + signOn(form) + messageSets + "</OFX>\n";
}

} // namespace ZVOFXTestStatements
