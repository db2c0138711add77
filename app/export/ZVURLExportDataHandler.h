#pragma once

#include <QUrl>

#include <memory>

#include "export/ZVExportDataHandler.h"

class QSaveFile;

// A data handler writing to a local file: createData streams the bytes into
// a temporary file beside the destination, step 4 renames it over the
// destination (an existing file stays untouched on any failure); both the
// writing and the commit may run on a worker. Only an
// absolute local file URL set in this session is written: a URL that came
// with a loaded, copied, imported or decoded handler must be chosen again.
class ZVURLExportDataHandler : public ZVExportDataHandler {
    QB_RUNTIME_CLASS(ZVURLExportDataHandler)
public:
    ZVURLExportDataHandler();
    ~ZVURLExportDataHandler() override;

    QString handlerDescription() const override;

    const QUrl& dataURL() const { return dataURL_; }
    void setDataURL(const QUrl& url);
    // The stored form: the URL's absolute text.
    QString dataURLText() const { return dataURL_.toString(QUrl::FullyEncoded); }
    void setDataURLText(const QString& text);
    // Whether the URL was set in this session, not brought by a row, a copy or an archive.
    bool isDataURLChosen() const { return dataURLChosen_; }

    // A decoded URL is not a chosen one.
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Step 4: the temporary file is renamed over the destination in handOverData.
    bool beginHandlingData() override;
    void handOverData() override;
    void endHandlingData() override;
    // Drops the temporary file of a run that did not reach step 4.
    void discardPendingFile();

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;
    std::unique_ptr<ZVExportTextSink> openSink() override;
    void keepCreatedData(ZVExportTextSink& sink) override;
    void discardCreatedData(bool failed) override;

private:
    // The destination's path, or a null text with the failure logged.
    QString writablePath();

    QUrl dataURL_;
    bool dataURLChosen_ = false;
    std::unique_ptr<QSaveFile> pendingFile_;
    // The file being written, until it is complete.
    std::unique_ptr<QSaveFile> writingFile_;
    // While step 4 runs: the file being committed and how it went.
    std::unique_ptr<QSaveFile> committingFile_;
    enum class Commit { Pending, Done, Refused } commit_ = Commit::Pending;
    QString commitError_;
};
