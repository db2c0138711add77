/*
 * Picks the browser downloads worth importing by asking the import plugins, and passes each
 * finished file on. isImportFormat() makes the choice from the response; webViewDidDownloadFile()
 * later offers the file to the deferral block and, if that declines, to the session. The handler
 * runs only once the session has accepted the file.
 */
#include "import/screens/ZVImportBrowserDelegate.h"

#include "import/plugins/ZVImportLogging.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "store/QBPluginsManager.h"

#include <QFileInfo>

void ZVImportBrowserDelegate::webViewDidDownloadFile(const QString& path)
{
    if (deferral_ && deferral_(path))
        return;
    ZVImportSession* session = sessionProvider_ ? sessionProvider_() : nullptr;
    if (!session)
        return;
    if (!session->addStatementFile(path)) {
        qCInfo(lcZVImport) << "No statement reader takes the downloaded file" << path;
        return;
    }
    if (handler_)
        handler_(session);
}

bool ZVImportBrowserDelegate::isImportFormat(const QString& mimeType, const QUrl& url)
{
    // "Text/CSV; charset=utf-8" is compared as "text/csv".
    const QString type = mimeType.section(u';', 0, 0).trimmed().toLower();
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    const QList<const QBClass*> readers
        = QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass()).value_or(QList<const QBClass*>{});
    for (const QBClass* reader : readers) {
        // Types and extensions are asked of an instance, so each class gets a short-lived sample.
        const std::unique_ptr<QBRuntimeObject> sample = reader->create();
        const auto* plugin = dynamic_cast<const ZVImportPlugin*>(sample.get());
        if (!plugin)
            continue;
        if (!type.isEmpty() && plugin->MIMETypes().contains(type, Qt::CaseInsensitive))
            return true;
        // Either match is enough: a file served under a general type still passes when a reader
        // lists its extension.
        if (!extension.isEmpty() && plugin->extensions().contains(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QBWebViewDelegate::DownloadPolicy ZVImportBrowserDelegate::decidePolicyForDownload(QBWebView* webView,
                                                                                  const QString& mimeType, const QUrl& url)
{
    Q_UNUSED(webView);
    return isImportFormat(mimeType, url) ? DownloadPolicy::Download : DownloadPolicy::Ignore;
}
