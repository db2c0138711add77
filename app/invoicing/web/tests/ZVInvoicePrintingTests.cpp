/*
 * Prints a sample invoice through the whole chain, from template to HTML to web view to PDF, and
 * reads the PDF back as text with the external tool pdftotext. The fixture builds a library with a
 * company, a client, a two-line invoice and a template for each test. One test looks for the
 * expected names and totals in the printed text. The other adds hostile markup to the template and
 * requires the same printout as before, with no request arriving at a local server.
 */
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"
#include "ZVTestHTTPServer.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QProcess>
#include <QStandardPaths>

#include "accounts/ZVCurrency.h"
#include "controls/web/QBWebView.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVLibraryInvoicing.h"

namespace {

using ZVTestEnvironment::waitUntil;

// The fixture for both tests. Its objects are created through the database manager of the base
// fixture and added to the library, and the members are plain pointers to them that the fixture
// does not delete.
class ZVInvoicePrintingTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines below use the manager and the
        // library.
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        company = QBDatabaseObject::create<ZVCompany>(manager.get());
        ZVLibraryInvoicing::of(library).addCompanies({company});
        company->setName(QStringLiteral("Acme Studio"));
        company->setAddress(QStringLiteral("1 Harbour Road"));
        auto* client = QBDatabaseObject::create<QBZVClient>(manager.get());
        ZVLibraryInvoicing::of(library).addClients({client});
        client->setName(QStringLiteral("Globex Industries"));
        invoice = QBDatabaseObject::create<ZVInvoice>(manager.get());
        ZVLibraryInvoicing::of(library).addInvoices({invoice});
        invoice->setClient(client);
        invoice->setNumber(QStringLiteral("F-2026-0042"));
        // The two lines give the totals the first test looks for: 300 at 20% is 60.00 of tax and
        // 120 at 5.5% is 6.60, so 420.00 before tax, 66.60 of tax and 486.60 in total.
        addItem(QStringLiteral("Logo design"), "300", "0.2", QStringLiteral("VAT"));
        addItem(QStringLiteral("Printed leaflets"), "120", "0.055", QStringLiteral("Reduced VAT"));
        made = QBDatabaseObject::create<ZVInvoiceTemplate>(manager.get());
        ZVLibraryInvoicing::of(library).addInvoiceTemplates({made});
    }

    // The amount and rate come in as text and become decimals directly, so 0.055 never passes
    // through a binary floating-point value.
    void addItem(const QString& title, const char* amount, const char* rate, const QString& taxName)
    {
        auto* item = QBDatabaseObject::create<ZVInvoiceItem>(manager.get());
        item->setTitle(title);
        item->setAmount(decimal(QString::fromLatin1(amount)));
        item->setTaxesRate(decimal(QString::fromLatin1(rate)));
        item->setTaxesName(taxName);
        invoice->addItems({item});
    }

    // The rendered invoice printed to PDF through the web view, as text.
    QString printedText(const QString& html)
    {
        QBWebView view;
        view.resize(800, 1000);
        QList<QBError> loaded;
        // Loading is asynchronous. The callback appends its result to a list, so an empty list
        // means still waiting and a null error means success. The same scheme is used for printing
        // below.
        view.loadContent(html, QString(), [&loaded](const QBError& error) { loaded.append(error); });
        if (!waitUntil([&] { return !loaded.isEmpty(); }, 60000) || !loaded.first().isNull())
            return QStringLiteral("(not loaded)");
        const QString path = folder.filePath(QStringLiteral("invoice.pdf"));
        QList<QBError> printed;
        view.printToPdf(path, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)),
                        [&printed](const QBError& error) { printed.append(error); });
        // The PDF is complete only after the callback has run, so the wait has to come before the
        // external tool opens the file. A failed step returns a short bracketed text, which then
        // shows up in the failure message of the content test.
        if (!waitUntil([&] { return !printed.isEmpty(); }, 60000) || !printed.first().isNull())
            return QStringLiteral("(not printed)");
        QProcess pdftotext;
        // The dash makes pdftotext write to standard output instead of a file.
        pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(30000))
            return QStringLiteral("(no pdftotext)");
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    ZVCompany* company = nullptr;
    ZVInvoice* invoice = nullptr;
    ZVInvoiceTemplate* made = nullptr;
};

TEST_F(ZVInvoicePrintingTest, TheDefaultTemplatePrintsTheWholeInvoice)
{
    // Without the tool there is no text to check, so the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString text = printedText(made->contentForInvoice(invoice));
    for (const char* expected : {"Acme Studio", "1 Harbour Road", "Globex Industries", "F-2026-0042", "Logo design",
                                 "Printed leaflets", "VAT", "Reduced VAT", "20%", "5.5%", "EUR420.00", "EUR66.60",
                                 "EUR486.60"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(ZVInvoicePrintingTest, ScriptsImagesAndFramesOfATemplateReachNoServerAndChangeNothing)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ZVTestHTTPServer server(ZVTestHTTPServer::Security::Plain);
    // Answers whatever path is requested with a visible marker, so a frame that did load would
    // leave INJECTED in the printout.
    server.setFallback([](const ZVTestHTTPServer::Request&) {
        return ZVTestHTTPServer::Response::text(200, "<p>INJECTED</p>", "text/html");
    });
    // The baseline is printed before the template is changed, for the comparison at the end.
    const QString plain = printedText(made->contentForInvoice(invoice));
    const QString host = server.url(QStringLiteral("/")).toString();
    // The argument replaces all four %1 markers. The script, its fetch, the image, the frame and
    // the stylesheet each have their own path, so a stray request can be told from the others.
    const QString hostile = QStringLiteral("<script>document.body.innerHTML = 'SCRIPTED'; fetch('%1script');</script>"
                                           "<img src=\"%1image.png\"><iframe src=\"%1frame\"></iframe>"
                                           "<link rel=\"stylesheet\" href=\"%1style.css\">")
                                .arg(host);
    // Placed just before the closing body tag, so the script would run with the whole invoice
    // already in the document and could overwrite it.
    made->setContent(QString(made->content()).replace(QStringLiteral("</body>"), hostile + QStringLiteral("</body>")));
    const QString printed = printedText(made->contentForInvoice(invoice));
    // Lets pending events be handled before the list of requests is read.
    QCoreApplication::processEvents();
    // The message reads the first request, which is evaluated just when the check fails and the
    // list is therefore not empty.
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().first().url().toString().toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("SCRIPTED")));
    EXPECT_FALSE(printed.contains(QStringLiteral("INJECTED")));
    EXPECT_EQ(printed, plain);
}

} // namespace
