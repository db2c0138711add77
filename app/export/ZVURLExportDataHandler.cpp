/*
 * Writes exported data to a local file in two stages, so that the destination changes only at the
 * very end. One temporary file moves through three owners: writingFile_ while openSink's sink
 * streams into it, pendingFile_ once keepCreatedData takes it as complete, and committingFile_
 * during step 4. That step runs as beginHandlingData, handOverData and endHandlingData, where the
 * middle call only records its outcome and the last one turns it into a status. A separate flag
 * tells a URL set in this session from one that was loaded, and only the former can be written to.
 */
#include "export/ZVURLExportDataHandler.h"

#include <QFileInfo>
#include <QSaveFile>

#include "export/ZVExportLogging.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportTextSink.h"
#include "foundation/QBReplacedFile.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

using U = ZVURLExportDataHandler;
using namespace ZVModelSupport;

QB_DEFINE_STORED_CLASS(ZVURLExportDataHandler, ZVExportDataHandler, [](QBStoredClassBuilder<ZVURLExportDataHandler>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("dataURL"), QBColumnEncoding::String}, &U::dataURLText, &U::setDataURLText)
        .synchronizedAs(QStringLiteral("URLExportDataHandler.dataURL"))
        .archivedAs(QStringLiteral("dataURL"));
    c.creatable();
})

ZVURLExportDataHandler::ZVURLExportDataHandler() = default;
// Defined here, where QSaveFile is a complete type: the header only declares it, and the
// unique_ptr members need its destructor.
ZVURLExportDataHandler::~ZVURLExportDataHandler() = default;

QString ZVURLExportDataHandler::handlerDescription() const
{
    return QBLocalizedString(QStringLiteral("URL"));
}

void ZVURLExportDataHandler::setDataURL(const QUrl& url)
{
    // Uses the same encoding as dataURLText, so that setting the current URL again is recognised
    // as no change.
    setDataURLText(url.toString(QUrl::FullyEncoded));
}

void ZVURLExportDataHandler::setDataURLText(const QString& text)
{
    // Comes before the comparison below, so that choosing again the very URL a row brought makes
    // it writable, although nothing else changes.
    if (!isLoadingValues())
        dataURLChosen_ = true;
    QUrl url = text.isEmpty() ? QUrl() : QUrl(text);
    if (url.toString(QUrl::FullyEncoded) == dataURLText())
        return;
    if (!isLoadingValues()) {
        const QString old = dataURLText();
        registerUndo([this, old] { setDataURLText(old); });
    }
    dataURL_ = std::move(url);
    didChangeValueForKey(QStringLiteral("dataURL"));
    if (!isLoadingValues())
        addModification();
}

void ZVURLExportDataHandler::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVExportDataHandler::initWithCoder(coder);
    // Must follow the base call: whatever the decoding did through setDataURLText, the flag ends
    // up false. readColumns and takeValuesFrom keep the same order.
    dataURLChosen_ = false;
}

void ZVURLExportDataHandler::readColumns(QBDatabaseResultSet& row)
{
    ZVExportDataHandler::readColumns(row);
    dataURLChosen_ = false;
}

void ZVURLExportDataHandler::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVExportDataHandler::takeValuesFrom(source);
    dataURLChosen_ = false;
}

void ZVURLExportDataHandler::deleteOwnedObjects(bool recordTombstone)
{
    // The temporary file goes with the handler, as nothing would commit it afterwards.
    discardPendingFile();
    ZVExportDataHandler::deleteOwnedObjects(recordTombstone);
}

void ZVURLExportDataHandler::discardPendingFile()
{
    if (pendingFile_)
        pendingFile_->cancelWriting();
    pendingFile_.reset();
}

QString ZVURLExportDataHandler::writablePath()
{
    // Checked before the path itself, so that a loaded URL asks the user to choose a file even
    // when it points to a usable place.
    if (!dataURLChosen_) {
        fail(QStringLiteral("ChooseExportFile"));
        return {};
    }
    // A URL that is not a local file gives an empty path, which the test below refuses.
    const QString path = dataURL_.isLocalFile() ? dataURL_.toLocalFile() : QString();
    const QFileInfo destination(path);
    const QFileInfo folder(destination.absolutePath());
    // The folder must exist already, while the file may or may not. With an existing folder /tmp,
    // /tmp/out.csv passes, but /tmp itself is refused as a directory.
    const bool usable = !path.isEmpty() && destination.isAbsolute() && !destination.isDir() && folder.isDir();
    if (!usable) {
        qCWarning(lcZVExport) << "Data handler" << ID() << "has no writable destination";
        fail(QStringLiteral("ErrorWritingData"));
        return {};
    }
    return path;
}

std::unique_ptr<ZVExportTextSink> ZVURLExportDataHandler::openSink()
{
    const QString path = writablePath();
    if (path.isNull())
        return nullptr;
    // Drops the completed file of an earlier run that was never committed; it happens only once
    // the new destination has passed its checks.
    discardPendingFile();
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
        qCWarning(lcZVExport) << "Cannot write" << path << ":" << file->errorString();
        fail(QStringLiteral("ErrorWritingData"), file->errorString());
        return nullptr;
    }
    writingFile_ = std::move(file);
    // The sink gets a bare pointer while writingFile_ keeps the ownership, so the file must stay
    // there as long as the sink writes. Without a writer the text goes out as UTF-8.
    return std::make_unique<ZVExportTextSink>(plugin() ? plugin()->effectiveEncoding() : QBStringEncoding::UTF8StringEncoding(),
                                              writingFile_.get());
}

void ZVURLExportDataHandler::keepCreatedData(ZVExportTextSink&)
{
    // Complete but not committed: the destination is still unchanged until handOverData.
    pendingFile_ = std::move(writingFile_);
}

void ZVURLExportDataHandler::discardCreatedData(bool failed)
{
    // Never committed: the destination stays as it was.
    if (writingFile_)
        writingFile_->cancelWriting();
    writingFile_.reset();
    // A run dropped without a failure leaves no error behind.
    if (failed)
        fail(QStringLiteral("ErrorWritingData"));
}

bool ZVURLExportDataHandler::beginHandlingData()
{
    if (!ZVExportDataHandler::beginHandlingData())
        return false;
    if (!pendingFile_) {
        // Nothing was written for this destination: not a success.
        fail(QStringLiteral("ErrorWritingData"));
        // False is kept for a refusal by the base class. After this return committingFile_ is
        // empty, so handOverData does nothing and endHandlingData stops after its base call, which
        // leaves the failure in place.
        return true;
    }
    setStatus(Handling);
    // The log is HTML, so the path is escaped before it goes in; a file name with "<" or "&" would
    // otherwise be read as markup.
    setLog(log() + fillFormat(QBLocalizedString(QStringLiteral("WritingDataTo")),
                              {QB::stringForEmbeddingInHTML(dataURL_.toDisplayString(QUrl::PreferLocalFile))})
           + QStringLiteral("<br>"));
    committingFile_ = std::move(pendingFile_);
    // Resets the outcome of an earlier run, since handOverData acts only on a pending commit.
    commit_ = Commit::Pending;
    commitError_.clear();
    return true;
}

void ZVURLExportDataHandler::handOverData()
{
    // The commit flushes and syncs the whole file: off the main thread when run on a worker.
    if (!committingFile_ || commit_ != Commit::Pending)
        return;
    // The file replaced is freed on the pool once the export has its answer, not inside the rename.
    QBReplacedFile replaced;
    // Must come before the commit: after the rename the name leads to the new file and no longer
    // to the one replaced.
    replaced.hold(committingFile_->fileName());
    if (committingFile_->commit()) {
        commit_ = Commit::Done;
        replaced.releaseInBackground();
    } else {
        // Only the members are set here, as this may run on a worker; status and log wait for
        // endHandlingData.
        commit_ = Commit::Refused;
        commitError_ = committingFile_->errorString();
    }
}

void ZVURLExportDataHandler::endHandlingData()
{
    // Taken out first, so that committingFile_ is empty on every way out and the file is freed
    // here unless it goes back to pendingFile_.
    std::unique_ptr<QSaveFile> file = std::move(committingFile_);
    ZVExportDataHandler::endHandlingData();
    if (!file)
        return;
    switch (commit_) {
    case Commit::Done:
        setStatus(Handled);
        break;
    case Commit::Refused:
        qCWarning(lcZVExport) << "Cannot replace" << file->fileName() << ":" << commitError_;
        fail(QStringLiteral("ErrorWritingData"), commitError_);
        break;
    case Commit::Pending:
        // Stopped before its turn: still pending, as before the step.
        pendingFile_ = std::move(file);
        setStatus(DataCreated);
        break;
    }
}
