#include "document/QBDocument.h"

#include "platform/QBLocalizedString.h"

#include <QFileInfo>

QBDocument::QBDocument(QObject* parent)
    : QObject(parent) {}

QBDocument::~QBDocument() = default;

void QBDocument::setFileURL(const QUrl& url) {
    if (url == fileURL_)
        return;
    fileURL_ = url;
    emit fileURLChanged(url);
}

QString QBDocument::displayName() const {
    if (fileURL_.isEmpty())
        return QBFrameworkLocalizedString(QStringLiteral("Untitled"));
    return QFileInfo(fileURL_.toLocalFile()).completeBaseName();
}

void QBDocument::close() {
    emit didClose(this);
}
