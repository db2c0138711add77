/*
 * Shows the address of a URL import provider in a text field and stores back what the user types
 * or picks. Typed text runs through takeTypedURL, which has checkURL judge it and may ask about an
 * unencrypted address before the provider is changed. A picked file takes the other path,
 * chooseFile to takeChosenFile, which skips the check and may also switch the import format. Both
 * paths end in showWarning, so the label under the field reflects the latest attempt. The
 * agreement to plain http is kept per pane, and the widgets exist only once loadView has run.
 */
#include "ZVURLImportDataProviderSettingsController.h"

#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "platform/QBClass.h"
#include "platform/QBLocalizedString.h"
#include "store/QBPluginsManager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Runs during static initialisation, so the factory is known under the class name before main
// starts.
const bool registered = [] {
    ZVImportDataProviderCustomSettingsController::registerSettingsController(
        QStringLiteral("ZVURLImportDataProviderSettingsController"), [](ZVImportDataProvider* provider) {
            return std::make_unique<ZVURLImportDataProviderSettingsController>(provider);
        });
    return true;
}();

// A lookup that yields no value becomes an empty list, so callers can loop without a check.
QList<const QBClass*> importPluginClasses()
{
    return QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass()).value_or(QList<const QBClass*>{});
}

// The extensions come from an instance, so a sample plug-in is created and dropped again on
// return. They are lower-cased for comparing with a lower-cased file suffix. A class that is not
// an import plug-in, or that creates nothing, gives an empty list.
QStringList extensionsOf(const QBClass* cls)
{
    const std::unique_ptr<QBRuntimeObject> sample = cls->create();
    const auto* plugin = dynamic_cast<const ZVImportPlugin*>(sample.get());
    QStringList lowerCase;
    for (const QString& extension : plugin ? plugin->extensions() : QStringList{})
        lowerCase.append(extension.toLower());
    return lowerCase;
}

} // namespace

ZVURLImportDataProviderSettingsController::ZVURLImportDataProviderSettingsController(ZVImportDataProvider* provider,
                                                                                     QObject* parent)
    : ZVImportDataProviderCustomSettingsController(provider, parent)
{
    Q_UNUSED(registered);
}

ZVURLImportDataProviderSettingsController::~ZVURLImportDataProviderSettingsController() = default;

// Null when the pane has no provider or one of another kind; takeTypedURL and takeChosenFile then
// do nothing.
ZVURLImportDataProvider* ZVURLImportDataProviderSettingsController::URLProvider() const
{
    return dynamic_cast<ZVURLImportDataProvider*>(dataProvider());
}

QLineEdit* ZVURLImportDataProviderSettingsController::dataURLField()
{
    // Asking for the view first makes sure loadView has set the pointer.
    view();
    return dataURLField_;
}

QLabel* ZVURLImportDataProviderSettingsController::warningLabel()
{
    view();
    return warningLabel_;
}

// Needs no pane state. The reason is written for a refusal or an unencrypted address and left
// untouched for a plain acceptance, so callers start with an empty string.
ZVURLImportDataProviderSettingsController::Verdict ZVURLImportDataProviderSettingsController::checkURL(const QUrl& url,
                                                                                                       QString* reason)
{
    const QString scheme = url.scheme().toLower();
    auto refuse = [reason](const char* key) {
        if (reason)
            *reason = QBLocalizedString(QLatin1String(key));
        return Verdict::Refused;
    };
    // An empty address passes, which lets the user clear the field. Text without a scheme is not
    // empty, so it falls through to the scheme refusal below.
    if (url.isEmpty() || scheme == u"https" || scheme == u"file")
        return Verdict::Accepted;
    if (scheme != u"http")
        return refuse("URLSchemeRefused");
    // Either part alone is enough to refuse, and this comes before the unencrypted verdict, so the
    // user is not asked to agree to such an address.
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return refuse("URLCredentialsOverHTTPRefused");
    if (reason)
        *reason = QBLocalizedString(QStringLiteral("URLUnencryptedWarning"));
    return Verdict::AcceptedUnencrypted;
}

void ZVURLImportDataProviderSettingsController::takeTypedURL(const QString& text)
{
    ZVURLImportDataProvider* provider = URLProvider();
    if (!provider)
        return;
    const QString trimmed = text.trimmed();
    // Strict mode keeps Qt from repairing malformed text silently; blank text becomes an empty
    // URL, which clears the provider's address.
    const QUrl url = trimmed.isEmpty() ? QUrl() : QUrl(trimmed, QUrl::StrictMode);
    QString reason;
    // Text that fails to parse is refused before checkURL sees it, because checkURL accepts an
    // empty URL and a failed parse must not pass as one. It gets the same reason as an unsupported
    // scheme.
    Verdict verdict = (!trimmed.isEmpty() && !url.isValid()) ? Verdict::Refused : checkURL(url, &reason);
    if (!trimmed.isEmpty() && !url.isValid())
        reason = QBLocalizedString(QStringLiteral("URLSchemeRefused"));
    // A yes is remembered, so later http addresses in this pane go through without a question. A
    // no leaves the flag false, so the next one asks again.
    if (verdict == Verdict::AcceptedUnencrypted && !unencryptedAgreed_) {
        QWidget* window = isViewLoaded() ? view()->window() : nullptr;
        const Question ask = question_ ? question_ : [](QWidget* parent, const QString& message) {
            return QMessageBox::question(parent, QString(), message) == QMessageBox::Yes;
        };
        unencryptedAgreed_ = ask(window, reason);
        if (!unencryptedAgreed_)
            verdict = Verdict::Refused;
    }
    // An agreed http address is stored but keeps its warning on show; only a fully accepted one
    // clears the label.
    showWarning(verdict == Verdict::Accepted ? QString() : reason);
    if (verdict == Verdict::Refused) {
        // The field goes back to what the provider holds.
        if (dataURLField_)
            dataURLField_->setText(provider->dataURLText());
        return;
    }
    performNamed(provider, QStringLiteral("ImportDataProviderURL"), [&] { provider->setDataURL(url); });
}

void ZVURLImportDataProviderSettingsController::chooseFile()
{
    QWidget* window = isViewLoaded() ? view()->window() : nullptr;
    QFileDialog panel(window);
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QBLocalizedString(QStringLiteral("Import")));
    // Each extension is offered in both cases, so "ofx" adds "*.ofx" and "*.OFX". The lower-case
    // pattern serves as the duplicate check when several plug-ins read the same extension.
    QStringList patterns;
    for (const QBClass* cls : importPluginClasses())
        for (const QString& extension : extensionsOf(cls))
            if (const QString pattern = QStringLiteral("*.") + extension; !patterns.contains(pattern))
                patterns << pattern << QStringLiteral("*.") + extension.toUpper();
    panel.setNameFilter(patterns.join(u' '));
    // A runner set by setPanelRunner replaces the modal exec and receives the panel fully
    // configured.
    const bool confirmed = panelRunner_ ? panelRunner_(panel) : panel.exec() == QDialog::Accepted;
    if (confirmed && !panel.selectedFiles().isEmpty())
        takeChosenFile(panel.selectedFiles().first());
}

void ZVURLImportDataProviderSettingsController::takeChosenFile(const QString& path)
{
    ZVURLImportDataProvider* provider = URLProvider();
    if (!provider || path.isEmpty())
        return;
    const QString extension = QFileInfo(path).suffix().toLower();
    const QBClass* format = nullptr;
    // The first class listing the extension wins, in the order the plug-ins manager returns them.
    // For "March.OFX" the suffix is "ofx".
    for (const QBClass* cls : importPluginClasses())
        if (!format && extensionsOf(cls).contains(extension))
            format = cls;
    // Address and format change inside one named step. An unknown extension leaves the provider's
    // format as it was.
    performNamed(provider, QStringLiteral("ImportDataProviderURL"), [&] {
        provider->setDataURL(QUrl::fromLocalFile(path));
        if (format && format != provider->pluginClass())
            provider->setPluginClass(format);
    });
    // Clears a reason left by an earlier typed address.
    showWarning({});
}

void ZVURLImportDataProviderSettingsController::showWarning(const QString& text)
{
    // takeTypedURL can run before the view is loaded, when there is no label yet.
    if (!warningLabel_)
        return;
    warningLabel_->setText(text);
    warningLabel_->setVisible(!text.isEmpty());
}

void ZVURLImportDataProviderSettingsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVURLImportDataProviderSettingsController"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QBLocalizedString(QStringLiteral("ImportDataProviderURL")), root));
    dataURLField_ = new QLineEdit(root);
    dataURLField_->setObjectName(QStringLiteral("dataURLField"));
    row->addWidget(dataURLField_, 1);
    auto* choose = new QPushButton(QBLocalizedString(QStringLiteral("ChooseFile")), root);
    choose->setObjectName(QStringLiteral("chooseFile:"));
    connect(choose, &QPushButton::clicked, this, &ZVURLImportDataProviderSettingsController::chooseFile);
    row->addWidget(choose);
    layout->addLayout(row);
    warningLabel_ = new QLabel(root);
    warningLabel_->setObjectName(QStringLiteral("warningLabel"));
    warningLabel_->setWordWrap(true);
    warningLabel_->setVisible(false);
    layout->addWidget(warningLabel_);
    layout->addStretch(1);
    setView(root);
    // The field shows the provider's address; what the user typed goes through the check.
    QBPropertyBinder* binder = QB::bindProperty(dataURLField_, QStringLiteral("text"), dataProvider(),
                                                QStringLiteral("URL_dataURL"));
    // Replaces the binder's direct write to the provider, so an edit reaches it only through
    // takeTypedURL.
    binder->setUpdateObservedObjectBlock(
        [this](QBRuntimeObject*, const QString&, const QVariant& value) { takeTypedURL(value.toString()); });
    trackBinding(dataURLField_, QStringLiteral("text"));
}
