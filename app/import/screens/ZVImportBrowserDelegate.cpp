#include "import/screens/ZVImportBrowserDelegate.h"

#include "import/plugins/ZVImportLogging.h"
#include "import/session/ZVImportSession.h"

void ZVImportBrowserDelegate::webViewDidDownloadFile(const QString& path)
{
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
