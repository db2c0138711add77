/*
 * Shows one provider's import result as a row and offers its log and the saving of its
 * configuration. setObjectValue() fills the row and stores the provider, which the two buttons
 * then read at each click, so it has to stay valid while the row shows it. Both button actions go
 * through a handler when one is set and otherwise open a QBAlert on the row's window. Saving hands
 * the same answer callback to either path, so the rules for keeping a configuration stand in one
 * place.
 */
#include "import/screens/ZVImportDataProviderStatusCell.h"

#include "controls/QBAlert.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVImportDataProvider.h"
#include "library/ZVLibrary.h"
#include "library/screens/ZVSessionLogView.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

} // namespace

ZVImportDataProviderStatusCell::ZVImportDataProviderStatusCell(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZVImportDataProviderStatusCell"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    imageLabel_ = new QLabel(this);
    layout->addWidget(imageLabel_);
    auto* texts = new QVBoxLayout;
    statusLabel_ = new QLabel(this);
    // Plain text, because the label shows provider and account names: a name such as "<b>A"
    // appears as typed and is not read as markup.
    statusLabel_->setTextFormat(Qt::PlainText);
    countsLabel_ = new QLabel(this);
    countsLabel_->setTextFormat(Qt::PlainText);
    texts->addWidget(statusLabel_);
    texts->addWidget(countsLabel_);
    layout->addLayout(texts, 1);
    logButton_ = new QPushButton(text(QStringLiteral("ShowLog")), this);
    logButton_->setObjectName(QStringLiteral("logButton"));
    saveButton_ = new QPushButton(text(QStringLiteral("SaveConfigurationButton")), this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    layout->addWidget(logButton_);
    layout->addWidget(saveButton_);
    connect(logButton_, &QPushButton::clicked, this, [this] { showLog(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { savePlugin(); });
}

ZVImportDataProviderStatusCell::~ZVImportDataProviderStatusCell() = default;

// The counts come from the caller and are a snapshot: the row observes nothing, so a later change
// shows after another call. A null provider empties the status text and hides the save button.
void ZVImportDataProviderStatusCell::setObjectValue(ZVImportDataProvider* provider, const Counts& counts)
{
    provider_ = provider;
    failed_ = provider && provider->status() == ZVImportDataProvider::Failed;
    const int size = 16;
    imageLabel_->setPixmap(QApplication::style()
                               ->standardIcon(failed_ ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogApplyButton)
                               .pixmap(size, size));
    imageLabel_->setToolTip(failed_ ? text(QStringLiteral("ProviderFailed")) : QString());
    // Both values go into one arg() call, so a name that itself contains "%2" stays as it is and
    // is not filled in by the second value.
    statusLabel_->setText(provider ? QStringLiteral("%1 — %2").arg(provider->name(), provider->accountsDescription()) : QString());
    // A failed provider shows the failure text in place of its counts, even when the counts passed
    // are not zero.
    countsLabel_->setText(failed_ ? text(QStringLiteral("ProviderFailed"))
                                  : text(QStringLiteral("ImportCounts")).arg(counts.created).arg(counts.matched).arg(counts.ignored));
    // A plugin without a list is one not yet stored, so this is the condition that savePlugin()
    // checks again before it asks for a name.
    ZVImportPlugin* plugin = provider ? provider->plugin() : nullptr;
    saveButton_->setVisible(plugin && !plugin->list());
}

void ZVImportDataProviderStatusCell::showLog()
{
    if (!provider_)
        return;
    const QString title = text(QStringLiteral("ImportLog"));
    if (logPresenter_) {
        logPresenter_(title, provider_->name(), provider_->log());
        return;
    }
    auto* alert = new QBAlert(title, provider_->name(), QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window());
    auto* log = new ZVSessionLogView;
    log->setFixedSize(500, 400);
    // The log is read at the moment of the click, not when the row was filled.
    log->setHtml(provider_->log());
    alert->setAccessoryView(log);
    alert->showInWindow(window(), [](QBAlert* shown, qint64) { shown->deleteLater(); });
}

void ZVImportDataProviderStatusCell::savePlugin()
{
    ZVImportPlugin* plugin = provider_ ? provider_->plugin() : nullptr;
    if (!plugin || plugin->list())
        return;
    const QString title = QStringLiteral("%1 - %2").arg(plugin->formatDescription(), plugin->title());
    const QString message = text(QStringLiteral("SaveConfiguration"));
    // The answer may arrive after the row or the plugin has gone, so the callback holds guarded
    // pointers to both instead of capturing this. A vanished row does not stop the saving; it only
    // leaves no button to hide.
    QPointer<ZVImportDataProviderStatusCell> self(this);
    QBWeakPointer<ZVImportPlugin> weak(plugin);
    const auto keep = [self, weak](const std::optional<QString>& name) {
        // Conditions are checked anew at answer time: no name means cancelled, and a plugin that
        // got a list while the prompt was open is not added twice.
        ZVLibrary* root = weak ? library(weak->databaseManager()) : nullptr;
        if (!name || !root || weak->list())
            return;
        ZVImportPluginsList* list = ZVLibraryImport::of(root).importPluginsList(weak->objectClass());
        if (!list)
            return;
        // Joining comes before naming, since the name can be made unique only against a list the
        // plugin belongs to.
        list->addPlugins({weak.get()});
        // Unique among the list's names; an empty one is the default name.
        weak->setName(name->trimmed());
        if (self)
            self->saveButton_->setVisible(false);
    };
    if (namePrompt_) {
        namePrompt_(title, message, plugin->name(), keep);
        return;
    }
    auto* alert = new QBAlert(title, message, QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window());
    auto* field = new QLineEdit(plugin->name());
    field->setFixedSize(180, 20);
    alert->setAccessoryView(field);
    alert->showInWindow(window(), [keep, field](QBAlert* shown, qint64 index) {
        // Index 0 is the OK button, the first of the list given to the alert; another index passes
        // no name, which the callback takes as a cancel. An empty field is still an answer, not a
        // cancel.
        keep(index == 0 ? std::optional<QString>(field->text()) : std::nullopt);
        // Deletion waits for the event loop, so the alert is not destroyed inside its own
        // callback.
        shown->deleteLater();
    });
}
