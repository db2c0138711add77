#include "store/QBDocumentVersion.h"

QBDocumentVersion::QBDocumentVersion(const QString& title, const QDateTime& modificationDate, bool conflict)
    : title_(title)
    , modificationDate_(modificationDate)
    , conflict_(conflict)
{
}

QBDocumentVersion::~QBDocumentVersion() = default;

QString QBDocumentVersion::error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void QBDocumentVersion::setError(const QString& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
}

QBDatabaseSynchronizationSessionControllerProtocol* QBDocumentVersion::synchronizationSessionController() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return controller_;
}

void QBDocumentVersion::setSynchronizationSessionController(QBDatabaseSynchronizationSessionControllerProtocol* controller)
{
    std::lock_guard<std::mutex> lock(mutex_);
    controller_ = controller;
}

void QBDocumentVersion::getData(DataCompletion completion, ProgressHandler)
{
    if (completion)
        completion(QUrl(), false, QString());
}
