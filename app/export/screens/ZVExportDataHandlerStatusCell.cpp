/*
 * Shows the outcome of one export handler as a table row and opens two alerts from it, one with
 * the log and one that asks for a name to save the configuration under. setDataHandler points the
 * row at a handler, and the buttons later read that same pointer, so the handler has to stay alive
 * while the row shows it. Both alerts share alert_, which keeps a second one from opening while
 * the first is up. Confirming the name alert leads to saveConfiguration, which puts the plugin in
 * its writer's list and hides the save button.
 */
#include "export/screens/ZVExportDataHandlerStatusCell.h"

#include "controls/QBAlert.h"
#include "export/ZVExportDataHandler.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVLibraryExport.h"
#include "export/screens/ZVExportSessionController.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QTextBrowser>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, ZVExportSessionController::StringTable);
}

} // namespace

ZVExportDataHandlerStatusCell::ZVExportDataHandlerStatusCell(QWidget* parent)
    : QBTableCellView(parent)
{
    setObjectName(Identifier);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    imageView_ = new QLabel(this);
    nameLabel_ = new QLabel(this);
    // Plain text keeps a handler name that contains markup from being rendered as rich text.
    nameLabel_->setTextFormat(Qt::PlainText);
    logButton_ = new QPushButton(text(QStringLiteral("ExportLog")), this);
    logButton_->setObjectName(QStringLiteral("showLogButton"));
    saveButton_ = new QPushButton(text(QStringLiteral("SaveConfiguration")), this);
    saveButton_->setObjectName(QStringLiteral("savePluginButton"));
    row->addWidget(imageView_);
    row->addWidget(nameLabel_, 1);
    row->addWidget(logButton_);
    row->addWidget(saveButton_);
    connect(logButton_, &QPushButton::clicked, this, &ZVExportDataHandlerStatusCell::showLog);
    connect(saveButton_, &QPushButton::clicked, this, &ZVExportDataHandlerStatusCell::savePlugin);
}

ZVExportDataHandlerStatusCell::~ZVExportDataHandlerStatusCell()
{
    // An alert still open is deleted with the cell. If it has already gone, the QPointer is null
    // and the delete does nothing.
    delete alert_.data();
}

// A null handler is allowed: the row then has an empty name, the apply icon and no save button.
// handler_ is set first because statusImageName reads it for the tooltip.
void ZVExportDataHandlerStatusCell::setDataHandler(ZVExportDataHandler* handler)
{
    handler_ = handler;
    const bool failed = handler && handler->status() == ZVExportDataHandler::Failed;
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    imageView_->setPixmap(style()->standardIcon(failed ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogApplyButton)
                              .pixmap(size, size));
    imageView_->setToolTip(statusImageName());
    nameLabel_->setText(handler ? handler->name() : QString());
    // Only a configuration made for this export can still be saved.
    saveButton_->setVisible(handler && handler->plugin() && !handler->plugin()->list());
}

QString ZVExportDataHandlerStatusCell::statusImageName() const
{
    return handler_ && handler_->status() == ZVExportDataHandler::Failed ? QStringLiteral("CancelChange")
                                                                         : QStringLiteral("ValidateChange");
}

void ZVExportDataHandlerStatusCell::showLog()
{
    // alert_ becomes null by itself once the alert is deleted, so the button works again after the
    // alert closes.
    if (!handler_ || alert_)
        return;
    auto* alert = new QBAlert(text(QStringLiteral("ExportLog")), handler_->name(), QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window());
    auto* log = new QTextBrowser;
    log->setFixedSize(500, 400);
    // Clicking a link in the log must not make the browser leave the log for another page.
    log->setOpenLinks(false);
    log->setHtml(handler_->log());
    alert->setAccessoryView(log);
    alert_ = alert;
    // Deletion is put off to the event loop, as the alert is still in use while its callback runs.
    alert->showInWindow(window(), [](QBAlert* shown, qint64) { shown->deleteLater(); });
}

// Asks for a name, starting from the plugin's present one, and leaves the saving to the callback.
void ZVExportDataHandlerStatusCell::savePlugin()
{
    ZVExportPlugin* plugin = handler_ ? handler_->plugin() : nullptr;
    if (!plugin || alert_)
        return;
    auto* alert = new QBAlert(QStringLiteral("%1 - %2").arg(plugin->formatDescription(), plugin->title()),
                              text(QStringLiteral("SaveConfiguration")), QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window());
    auto* field = new QLineEdit(plugin->name());
    field->setObjectName(QStringLiteral("configurationNameField"));
    field->setFixedSize(180, 20);
    alert->setAccessoryView(field);
    alert_ = alert;
    // The callback runs later, when the cell or the field may be gone, so it holds both weakly and
    // tests them before use.
    QPointer<ZVExportDataHandlerStatusCell> self(this);
    QPointer<QLineEdit> name(field);
    alert->showInWindow(window(), [self, name](QBAlert* shown, qint64 index) {
        // Cancel and a dismissal without an answer both skip the save, which leaves OK as the
        // answer that stores the name.
        if (self && name && index != shown->cancelButtonIndex() && index != QBAlert::DismissedIndex)
            self->saveConfiguration(name->text());
        shown->deleteLater();
    });
}

void ZVExportDataHandlerStatusCell::saveConfiguration(const QString& name)
{
    ZVExportPlugin* plugin = handler_ ? handler_->plugin() : nullptr;
    ZVLibrary* library = plugin ? ZVLibrary::libraryOf(plugin->databaseManager()) : nullptr;
    if (!library)
        return;
    // The list comes first, so the plugin is already a member of it when it is given the name that
    // has to be unique there.
    plugin->setList(ZVLibraryExport::of(library).exportPluginsList(plugin->objectClass()));
    plugin->setName(name);
    // The plugin now has a list, the state in which setDataHandler would hide the button too.
    // Nothing calls setDataHandler again here, so the button is hidden by hand.
    saveButton_->setVisible(false);
}
