#include "import/screens/ZVImportBrowserDelegate.h"

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "store/QBDatabaseManagerCopy.h"

#include <QFile>

namespace {

// The in-app browser's downloads join the import sheet's session as opened files;
// a file no reader takes is left out.
class ZVImportBrowserDelegateTest : public ZVModelTest {
protected:
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
};

TEST_F(ZVImportBrowserDelegateTest, ADownloadedStatementJoinsTheSessionAsAnOpenedFile)
{
    addAccount(QStringLiteral("Checking"));
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    ZVImportSession session(copy.get());
    int told = 0;
    ZVImportBrowserDelegate delegate([&session] { return &session; }, [&told](ZVImportSession*) { ++told; });

    delegate.webViewDidDownloadFile(writeFile(QStringLiteral("notes.pdf"), "%PDF-1.4"));
    EXPECT_TRUE(session.dataProviders().isEmpty());
    EXPECT_EQ(told, 0);

    delegate.webViewDidDownloadFile(writeFile(QStringLiteral("statement.qif"),
                                              "!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/02/2024\nT-5.00\nPRent\n^\n"));
    ASSERT_EQ(session.dataProviders().size(), 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(session.dataProviders().first()->pluginClass(), &ZVQIFImportPlugin::staticClass());
}

TEST_F(ZVImportBrowserDelegateTest, WithoutASessionADownloadIsLeftAlone)
{
    int told = 0;
    ZVImportBrowserDelegate delegate([] { return nullptr; }, [&told](ZVImportSession*) { ++told; });
    delegate.webViewDidDownloadFile(writeFile(QStringLiteral("statement.qif"), "!Type:Bank\n^\n"));
    EXPECT_EQ(told, 0);
}

TEST_F(ZVImportBrowserDelegateTest, OnlyResponsesOfAnImportFormatAreDownloaded)
{
    ZVImportBrowserDelegate delegate([] { return nullptr; });
    struct Case {
        const char* mimeType;
        const char* url;
        bool downloads;
    };
    const QList<Case> cases = {
        {"application/x-ofx", "https://bank.example/export", true},
        {"application/octet-stream", "https://bank.example/Statement.QIF", true},
        {"application/json; charset=utf-8", "https://bank.example/api", true},
        {"application/pdf", "https://bank.example/notice.pdf", false},
        {"application/x-msdownload", "https://bank.example/setup.exe", false},
        {"", "https://bank.example/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(delegate.decidePolicyForDownload(nullptr, QLatin1String(c.mimeType), QUrl(QLatin1String(c.url))),
                  c.downloads ? QBWebViewDelegate::DownloadPolicy::Download : QBWebViewDelegate::DownloadPolicy::Ignore)
            << c.mimeType << " " << c.url;
}

} // namespace
