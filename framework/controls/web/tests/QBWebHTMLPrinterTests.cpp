/*
 * Prints an HTML invoice and exports it to PDF through QBDocument, with the shared
 * QBWebHTMLPrinter installed as its HTML printer. That setting is static, so the fixture installs
 * the printer before each test and clears it afterwards. An export answers through a completion,
 * which exportInvoice awaits so that tests can judge the outcome together with the file on disk.
 * The print test drives the modal print panel from a timer and then polls for the file.
 */
#include "controls/web/QBWebHTMLPrinter.h"

#include "document/QBDocument.h"
#include "WebTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

// The script's word appears nowhere in the static text, so finding it in a PDF would prove that
// the script ran.
const QString Invoice = QStringLiteral(
    "<html><body><h1>Invoice 42</h1><p>Total 12.50</p>"
    "<script>document.body.append('Scripted')</script></body></html>");

// The text of a PDF, through poppler's pdftotext; empty when the tool is missing.
QString pdfText(const QString& path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return {};
    QProcess process;
    // The "-" sends the text to standard output, so there is no second file to read.
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class HTMLPrintingTest : public testing::Test {
protected:
    HTMLPrintingTest() { QBDocument::setHTMLPrinter(&QBWebHTMLPrinter::shared()); }
    ~HTMLPrintingTest() override { QBDocument::setHTMLPrinter(nullptr); }

    // An empty optional means the completion had not run when the wait ended; a null QBError means
    // success. Tests therefore assert has_value before they look at the error.
    std::optional<QBError> exportInvoice(const QString& path)
    {
        std::optional<QBError> outcome;
        document.exportHTMLStringToPDF(Invoice, path, [&](const QBError& error) { outcome = error; });
        waitUntil([&] { return outcome.has_value(); });
        return outcome;
    }

    QTemporaryDir folder;
    QBDocument document;
};

TEST_F(HTMLPrintingTest, TheTextIsLaidOutAtThePrintableWidth)
{
    QBPrintInfo& info = document.printInfo();
    info.setPaperSize(QSizeF(595, 842));
    info.setLeftMargin(40);
    info.setRightMargin(35);
    info.setScalingFactor(0.75);
    EXPECT_EQ(document.printableHTMLWidth(), 693) << "(595 - 75) / 0.75 = 693.33, rounded down";
    info.setScalingFactor(1);
    // 595 - 40 - 35 = 520: the width follows the changed scale and is not kept from the first
    // call.
    EXPECT_EQ(document.printableHTMLWidth(), 520);
}

TEST_F(HTMLPrintingTest, ExportWritesThePageAsPDFWithoutRunningItsScripts)
{
    const QString path = folder.filePath(QStringLiteral("invoice.pdf"));
    const std::optional<QBError> outcome = exportInvoice(path);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->isNull()) << outcome->message().toStdString();
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    const QString text = pdfText(path);
    // The skip comes after the checks on outcome and signature, so those still count on a machine
    // without the tool.
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("Total 12.50"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Scripted"))) << "generated content runs no script";
}

TEST_F(HTMLPrintingTest, FailuresReachTheCompletionAndLeaveNoFile)
{
    // Nothing creates the "missing" folder, so the export has nowhere to write.
    const QString unreachable = folder.filePath(QStringLiteral("missing/invoice.pdf"));
    std::optional<QBError> outcome = exportInvoice(unreachable);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->isNull());
    EXPECT_FALSE(QFileInfo::exists(unreachable));

    QBDocument::setHTMLPrinter(nullptr);
    // This path is writable, which leaves the absent printer as the reason for the failure.
    const QString path = folder.filePath(QStringLiteral("invoice.pdf"));
    outcome = exportInvoice(path);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->isNull()) << "a build without web views says it cannot";
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HTMLPrintingTest, PrintingGoesThroughThePrintPanelToThePrinter)
{
    const QString path = folder.filePath(QStringLiteral("printed.pdf"));
    QTimer answer;
    bool answered = false;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // Ticks before the panel shows find no modal dialog, and ticks after the first answer are
        // ignored, so the panel is accepted once.
        if (!panel || answered)
            return;
        answered = true;
        // The panel hands its own choice to the printer: print to a file through its fields.
        auto* printers = panel->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* fileName = panel->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_TRUE(printers && fileName);
        // The print-to-file entry is the last one, however many printers the machine lists.
        printers->setCurrentIndex(printers->count() - 1);
        fileName->setText(path);
        panel->accept();
    });
    // Started before printing, so that ticks arrive while the modal panel runs.
    answer.start(20);
    document.printHTMLString(Invoice);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    // The engine hands the printer its pages as pictures, so the file holds no text to read back.
    ASSERT_TRUE(waitUntil([&] {
        // Opened afresh on each poll, because the file appears and grows after the panel closes.
        QFile pdf(path);
        return pdf.open(QIODevice::ReadOnly) && pdf.size() > 1000 && pdf.read(4) == "%PDF";
    }, 30000)) << "printed to the printer the panel chose";
}

} // namespace
