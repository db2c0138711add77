/*
 * Lets the user pick or drop the synchronized folder and keeps the setting, the open documents'
 * handlers and the visible panels in step. The work is done in static functions, so it can be
 * started without a panel, with a list of live panels telling them which labels to refresh.
 * Choosing runs from the dialog to useFolder, which tests the folder, stores its path, restarts
 * the handlers and then notifies the panels. Stopping switches the handlers off, removes the path
 * and notifies in the same way. Two replaceable functions stand in front of the dialog and the
 * lookup of managers.
 */
#include "shell/ZVSynchronizationFolderPanel.h"

#include "controls/QBAlert.h"
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace {

// Empty until setFolderChooser fills it; while empty, chooseFolder uses the system dialog.
ZVSynchronizationFolderPanel::FolderChooser& folderChooser()
{
    static ZVSynchronizationFolderPanel::FolderChooser chooser;
    return chooser;
}

ZVSynchronizationFolderPanel::Managers& managers()
{
    static ZVSynchronizationFolderPanel::Managers provider;
    return provider;
}

// A provider that was set replaces the document controller entirely. Without one, documents that
// have no manager yet are left out, and a missing controller gives an empty list.
QList<QBDatabaseManager*> openManagers()
{
    if (managers())
        return managers()();
    QList<QBDatabaseManager*> found;
    if (QBDocumentController* controller = QBDocumentController::sharedDocumentController())
        for (QBDocument* document : controller->documents())
            if (QBDatabaseManager* manager = document->databaseManager())
                found << manager;
    return found;
}

// The panels that now exist, as pointers that own nothing. The constructor adds each panel and its
// destroyed signal takes it out.
QList<ZVSynchronizationFolderPanel*>& livePanels()
{
    static QList<ZVSynchronizationFolderPanel*> panels;
    return panels;
}

} // namespace

ZVSynchronizationFolderPanel::ZVSynchronizationFolderPanel(QWidget* parent)
    : QWidget(parent)
    , statusLabel_(new QLabel(this))
    , chooseButton_(new QPushButton(QBLocalizedString(QStringLiteral("ChooseSynchronizedFolder")), this))
    , stopButton_(new QPushButton(QBLocalizedString(QStringLiteral("StopUsingSynchronizedFolder")), this))
{
    setObjectName(QStringLiteral("ZVSynchronizationFolderPanel"));
    // A path may hold characters that look like markup; plain text shows them literally.
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    chooseButton_->setObjectName(QStringLiteral("chooseFolder:"));
    stopButton_->setObjectName(QStringLiteral("stopUsingFolder:"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(statusLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(stopButton_);
    buttons->addWidget(chooseButton_);
    layout->addLayout(buttons);
    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseFolder(this); });
    connect(stopButton_, &QPushButton::clicked, this, [] { stopUsingFolder(); });
    livePanels() << this;
    // By the time this signal fires the panel is being torn down, so only the pointer's value is
    // used, to find the entry.
    connect(this, &QObject::destroyed, [panel = this] { livePanels().removeAll(panel); });
    updateStatus();
}

// Chooses between three texts: no folder set, folder set but not a directory now, and folder in
// place.
void ZVSynchronizationFolderPanel::updateStatus()
{
    const QString folder = QBFolderDocumentSynchronizationHandler::folderPath();
    QString text;
    if (folder.isEmpty())
        text = QBLocalizedString(QStringLiteral("NoSynchronizedFolder"));
    else if (!QFileInfo(folder).isDir())
        text = QBLocalizedString(QStringLiteral("SynchronizedFolderMissing")).arg(QDir::toNativeSeparators(folder));
    else
        text = QBLocalizedString(QStringLiteral("SynchronizedFolderIs")).arg(QDir::toNativeSeparators(folder));
    statusLabel_->setText(text);
    // Depends on the setting alone, so a folder that has gone missing can still be given up.
    stopButton_->setEnabled(!folder.isEmpty());
}

void ZVSynchronizationFolderPanel::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

void ZVSynchronizationFolderPanel::setManagers(Managers provider)
{
    managers() = std::move(provider);
}

// Nothing is stored or switched until the probe succeeds, so a failure leaves the former folder in
// use. The reason may be null when the caller doesn't want the text.
bool ZVSynchronizationFolderPanel::useFolder(const QString& path, QString* reason)
{
    const QFileInfo info(path);
    // A probe file proves the folder takes files (permissions alone can lie on shares).
    bool writable = false;
    if (info.isDir()) {
        // The X's are replaced to give an unused name, so no existing file is touched. The probe
        // is removed again when it goes out of scope at the end of this block.
        QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".zelvano-XXXXXX")));
        writable = probe.open();
    }
    if (!writable) {
        if (reason)
            *reason = QBLocalizedString(info.isDir() ? QStringLiteral("SynchronizedFolderNotWritable")
                                                     : QStringLiteral("SynchronizedFolderMissing"))
                          .arg(QDir::toNativeSeparators(path));
        return false;
    }
    // Stored before the handlers restart, so that the new path is in place when they are switched
    // on. The absolute form keeps the setting independent of the current directory.
    QBUserDefaults::standardUserDefaults()->setObject(info.absoluteFilePath(),
                                                      QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
    // A handler already on another folder starts again on this one.
    setHandlersActive(false);
    setHandlersActive(true);
    // Every panel is refreshed, not just the one whose button was clicked, since all show the same
    // setting.
    for (ZVSynchronizationFolderPanel* panel : std::as_const(livePanels())) {
        panel->updateStatus();
        Q_EMIT panel->folderDidChange();
    }
    return true;
}

void ZVSynchronizationFolderPanel::chooseFolder(QWidget* parent)
{
    const QString start = QBFolderDocumentSynchronizationHandler::folderPath();
    // A chooser that was set takes the dialog's place. The dialog opens at the current folder, or
    // at the home directory when none is set.
    const QString path = folderChooser()
                             ? folderChooser()(parent)
                             : QFileDialog::getExistingDirectory(parent, QBLocalizedString(QStringLiteral("ChooseSynchronizedFolder")),
                                                                 start.isEmpty() ? QDir::homePath() : start);
    // An empty path means the user cancelled, so the setting and the handlers stay as they are.
    if (path.isEmpty())
        return;
    QString reason;
    if (useFolder(path, &reason))
        return;
    auto* alert = new QBAlert(QBLocalizedString(QStringLiteral("SynchronizedFolderUnusable")), reason, QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, parent);
    // Nothing here keeps the alert after it is shown, so it deletes itself on closing.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(parent ? parent->window() : nullptr, {});
}

void ZVSynchronizationFolderPanel::stopUsingFolder()
{
    // The handlers are switched off while the path is still set; only then is the setting removed.
    setHandlersActive(false);
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey);
    for (ZVSynchronizationFolderPanel* panel : std::as_const(livePanels())) {
        panel->updateStatus();
        Q_EMIT panel->folderDidChange();
    }
}

// Handlers are looked up by the folder service's description, so those of other services are left
// alone. Managers without such a handler are skipped.
void ZVSynchronizationFolderPanel::setHandlersActive(bool active)
{
    for (QBDatabaseManager* manager : openManagers())
        if (QBDocumentSynchronizationHandler* handler
            = manager->synchronizationHandler(QBFolderDocumentSynchronizationHandler::classDescription()))
            handler->setActive(active);
}
