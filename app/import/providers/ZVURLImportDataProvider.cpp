#include "import/providers/ZVURLImportDataProvider.h"

#include <QFile>
#include <QFileInfo>

#include "accounts/ZVSecretStore.h"
#include "foundation/QBStringExtensions.h"
#include "import/plugins/ZVImportLogging.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBURLRequestExtensions.h"

using U = ZVURLImportDataProvider;
using namespace ZVModelSupport;

QB_DEFINE_STORED_CLASS(ZVURLImportDataProvider, ZVImportDataProvider, [](QBStoredClassBuilder<ZVURLImportDataProvider>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("URL_dataURL"), QBColumnEncoding::String}, &U::dataURLText, &U::setDataURLText)
        .synchronizedAs(QStringLiteral("URLImportDataProvider.dataURL"))
        .archivedAs(QStringLiteral("dataURL"));
    c.creatable();
})

ZVURLImportDataProvider::ZVURLImportDataProvider() = default;

ZVURLImportDataProvider::~ZVURLImportDataProvider()
{
    if (connection_)
        connection_->cancel();
}

QString ZVURLImportDataProvider::providerDescription() const
{
    return QBLocalizedString(QStringLiteral("URL"));
}

QString ZVURLImportDataProvider::keychainServiceName()
{
    return keychainService(QStringLiteral("%@ URL Import"));
}

QUrl ZVURLImportDataProvider::withoutPassword(const QUrl& url) const
{
    if (url.password().isEmpty())
        return url;
    const QUrl stripped = url.adjusted(QUrl::RemovePassword);
    QBError error;
    if (!secretStore()->setPassword(url.password(), keychainServiceName(), stripped.toString(QUrl::FullyEncoded), &error))
        qCWarning(lcZVImport) << "The password of" << QB::loggableURL(url) << "could not be kept:" << error.message();
    return stripped;
}

void ZVURLImportDataProvider::setDataURL(const QUrl& url)
{
    setDataURLText(url.toString(QUrl::FullyEncoded));
}

void ZVURLImportDataProvider::setDataURLText(const QString& text)
{
    QUrl url = withoutPassword(text.isEmpty() ? QUrl() : QUrl(text));
    if (url.toString(QUrl::FullyEncoded) == dataURLText())
        return;
    if (!isLoadingValues()) {
        const QString old = dataURLText();
        registerUndo([this, old] { setDataURLText(old); });
    }
    dataURL_ = std::move(url);
    didChangeValueForKey(u"URL_dataURL"); // the property of the column
    if (!isLoadingValues())
        addModification();
}

QString ZVURLImportDataProvider::password() const
{
    if (dataURL_.userName().isEmpty())
        return {};
    return secretStore()->password(keychainServiceName(), dataURL_.toString(QUrl::FullyEncoded));
}

QBURLRequest ZVURLImportDataProvider::downloadRequest() const
{
    const QDateTime since = lastImportDate().isValid() ? lastImportDate()
                                                       : QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QString day = since.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    QBURLRequest request = QB::requestWithURLGETParameters(dataURL_.adjusted(QUrl::RemoveUserInfo), {{QStringLiteral("date"), day}});
    // Credentials only travel encrypted.
    if (dataURL_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !dataURL_.userName().isEmpty()) {
        const QString secret = password();
        if (!secret.isEmpty())
            QB::addBasicAuthenticationForUser(request, dataURL_.userName(), secret);
    }
    return request;
}

void ZVURLImportDataProvider::getDataWithCompletionHandler(const DataHandler& handler)
{
    if (status() != Idle || dataURL_.path().isEmpty()) {
        ZVImportDataProvider::getDataWithCompletionHandler(handler);
        return;
    }
    setStatus(GettingData);
    QBURLRequest request = downloadRequest();
    // A statement may be large and its server slow, but not without end.
    request.setDeadline(std::chrono::minutes(10));
    appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("GettingDataFrom")),
                             {QB::stringForEmbeddingInHTML(QB::loggableURL(request.URL()))}));
    if (dataURL_.isLocalFile()) {
        readFile(request.URL(), handler);
        return;
    }
    QBWeakPointer<ZVURLImportDataProvider> weak(this);
    connection_ = QBURLConnection::create(request, [weak, handler](QBURLConnection* connection, bool failed) {
        if (ZVURLImportDataProvider* self = weak.get())
            self->finishDownload(connection->data(), failed, handler);
    });
    connection_->setMaximumBodySize(MaximumDataSize);
}

void ZVURLImportDataProvider::readFile(const QUrl& requestURL, const DataHandler& handler)
{
    Q_UNUSED(requestURL);
    const QString path = dataURL_.toLocalFile();
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > MaximumDataSize || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcZVImport) << "Cannot read the statement file" << path;
        fail(handler);
        return;
    }
    const QByteArray bytes = file.readAll();
    finishDownload(bytes, file.error() != QFileDevice::NoError, handler);
}

void ZVURLImportDataProvider::finishDownload(const QByteArray& bytes, bool failed, const DataHandler& handler)
{
    connection_.reset();
    if (failed || bytes.size() > MaximumDataSize) {
        fail(handler);
        return;
    }
    setData(bytes);
    setStatus(DataReceived);
    if (handler)
        handler(this);
}

void ZVURLImportDataProvider::fail(const DataHandler& handler)
{
    connection_.reset();
    setStatus(Failed);
    appendLogLine(QBLocalizedString(QStringLiteral("ErrorGettingData")));
    if (handler)
        handler(this);
}
