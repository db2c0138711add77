/*
 * Checks how a document keeps its print settings and exports a view to PDF. Settings are held by
 * printout name: the name the document reports as current picks the set that printInfo() returns
 * or setPrintInfo() replaces. Stored maps enter through restorePrintInfos(), which takes known
 * fields and falls back to defaults for values out of bounds. The export reports its outcome
 * through a callback.
 */
#include "DocumentTestSupport.h"

#include "controls/QBPrintView.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A document whose current kind of printout a test chooses.
class PrintingDocument : public TestDocument {
public:
    // The name is looked up again on each request, so assigning current is enough to switch to
    // another set of settings.
    QString currentPrintInfoName() const override { return current; }
    QString current;
};

TEST(QBDocumentPrinting, EachKindOfPrintoutKeepsItsOwnSettings) {
    PrintingDocument document;
    document.current = QStringLiteral("Accounts");
    QBPrintInfo& accounts = document.printInfo();
    EXPECT_FALSE(accounts.isHorizontallyCentered());
    EXPECT_FALSE(accounts.isVerticallyCentered());
    // The same object comes back for the same name, so changes made through the reference are
    // kept.
    EXPECT_EQ(&document.printInfo(), &accounts);
    accounts.setOrientation(QBPrintInfo::Orientation::Landscape);
    accounts.setLeftMargin(90);

    document.current = QStringLiteral("Reports");
    EXPECT_EQ(document.printInfo().orientation(), QBPrintInfo::Orientation::Portrait);
    EXPECT_NE(document.printInfo().leftMargin(), 90);
    // An empty value removes the set of the current name, "Reports", and leaves "Accounts" with
    // its margin of 90.
    document.setPrintInfo(std::nullopt);
    EXPECT_EQ(document.printInfos().printInfoForName(QStringLiteral("Reports")), nullptr);
    ASSERT_NE(document.printInfos().printInfoForName(QStringLiteral("Accounts")), nullptr);
    EXPECT_EQ(document.printInfos().printInfoForName(QStringLiteral("Accounts"))->leftMargin(), 90);
}

TEST(QBDocumentPrinting, StoredSettingsAreReadOnlyForKnownFieldsWithinBounds) {
    QBDocumentPrintSettings settings;
    settings.restorePrintInfos({
        {QStringLiteral("good"), QVariantMap{{QStringLiteral("paperWidth"), 595}, {QStringLiteral("paperHeight"), 842},
                                              {QStringLiteral("orientation"), QStringLiteral("landscape")},
                                              {QStringLiteral("leftMargin"), 20}, {QStringLiteral("scale"), 0.5},
                                              {QStringLiteral("printer"), QStringLiteral("|rm -rf ~")}}},
        {QStringLiteral("wild"), QVariantMap{{QStringLiteral("paperWidth"), 1e12}, {QStringLiteral("paperHeight"), -5},
                                              {QStringLiteral("leftMargin"), 1e9}, {QStringLiteral("scale"), 1000},
                                              {QStringLiteral("topMargin"), QStringLiteral("NaN")}}},
        {QStringLiteral("not a map"), QStringLiteral("text")},
    });
    // An entry that is not a map is dropped whole, while "wild" is kept and only its bad values
    // are replaced.
    EXPECT_EQ(settings.count(), 2);
    const QBPrintInfo* good = settings.printInfoForName(QStringLiteral("good"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->orientation(), QBPrintInfo::Orientation::Landscape);
    // The paper is stored as 595 by 842, and landscape swaps the sides to 842 by 595.
    EXPECT_EQ(good->paperSize(), QSizeF(842, 595));
    EXPECT_EQ(good->leftMargin(), 20);
    EXPECT_EQ(good->scalingFactor(), 0.5);
    // A key that is not a known field must not reach the print settings, whatever text it carries.
    EXPECT_FALSE(good->printSettings().contains(QStringLiteral("printer")));
    const QBPrintInfo defaults;
    const QBPrintInfo* wild = settings.printInfoForName(QStringLiteral("wild"));
    ASSERT_NE(wild, nullptr);
    EXPECT_EQ(wild->paperSize(), defaults.paperSize());
    EXPECT_EQ(wild->leftMargin(), defaults.leftMargin());
    EXPECT_EQ(wild->topMargin(), defaults.topMargin());
    // A scale of 1000 is not cut down to some limit but goes back to the default of 1.
    EXPECT_EQ(wild->scalingFactor(), 1);
}

TEST(QBDocumentPrinting, PDFExportReportsFailuresAndLeavesNoPartialFile) {
    QTemporaryDir dir;
    TestDocument document;
    QBPrintView view(QStringLiteral("Ledger"), [](QBPrintView*) { return QSizeF(300, 200); },
                     [](QBPrintView*, QPainter* painter, const QRectF& rect) { painter->drawText(rect, QStringLiteral("ledger")); });
    std::optional<QBError> outcome;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    document.exportViewToPDF(&view, path, [&](const QBError& error) { outcome = error; });
    // The callback has run by the time the export returns, so no event loop is needed.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->isNull()) << outcome->message().toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);

    // Clears the first result; otherwise a callback that never came would look like an answer.
    outcome.reset();
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString unreachable = dir.filePath(QStringLiteral("missing/out.pdf"));
    document.exportViewToPDF(&view, unreachable, [&](const QBError& error) { outcome = error; });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->isNull());
    EXPECT_FALSE(QFileInfo::exists(unreachable));
}

} // namespace
