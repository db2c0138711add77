/*
 * Builds the settings form shared by the export writers and places a writer-specific pane under
 * it. The constructor points the binder at the plugin and picks the extra pane from a table by a
 * name derived from the plugin's class. loadView then creates the controls, fills the pop-ups and
 * binds them, after which the binder carries edits and changes both ways. Pop-up rows hold
 * addresses of shared constants as numbers, so a stored value is matched to a row by address.
 */
#include "export/screens/ZVExportPluginSettingsController.h"

#include "export/ZVExportPlugin.h"
#include "export/screens/ZVCSVExportPluginSettingsController.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVJSONExportPluginSettingsController.h"
#include "export/screens/ZVXMLExportPluginSettingsController.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "platform/QBLocalizedString.h"
#include "window/QBAccessoryView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHash>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString label(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("Synchronization"));
}

// Null for a null object or one that is not an export plugin.
ZVExportPlugin* pluginOf(QBRuntimeObject* object)
{
    return dynamic_cast<ZVExportPlugin*>(object);
}

using PaneMaker = std::function<std::unique_ptr<ZVExportPluginCustomSettingsController>(ZVExportPlugin*)>;

// The writers' panes by class name: a pane the table does not name does not exist.
const QHash<QString, PaneMaker>& paneMakers()
{
    // The table is built on the first call and shared from then on. A new writer pane needs an
    // entry here under the exact name customSettingsClassName produces.
    static const QHash<QString, PaneMaker> makers = [] {
        QHash<QString, PaneMaker> table;
        table.insert(QStringLiteral("ZVCSVExportPluginSettingsController"),
                     [](ZVExportPlugin* p) { return std::make_unique<ZVCSVExportPluginSettingsController>(p); });
        table.insert(QStringLiteral("ZVXMLExportPluginSettingsController"),
                     [](ZVExportPlugin* p) { return std::make_unique<ZVXMLExportPluginSettingsController>(p); });
        table.insert(QStringLiteral("ZVJSONExportPluginSettingsController"),
                     [](ZVExportPlugin* p) { return std::make_unique<ZVJSONExportPluginSettingsController>(p); });
        return table;
    }();
    return makers;
}

// Turns an unset separator into the constant that stands for it in the pop-up, as a null pointer
// would match no row. Since the reader returns that constant, picking its row while the property
// is unset counts as no change, and the property stays unset.
const QBCharacterSeparator* shownSeparator(const QBCharacterSeparator* separator, const QBCharacterSeparator* none)
{
    return separator ? separator : none;
}

} // namespace

ZVExportPluginSettingsController::ZVExportPluginSettingsController(ZVExportPlugin* plugin, QObject* parent)
    : QBEditViewController(parent)
    , binder_(new ZVExportPaneBinder(this))
{
    // The binder has no bindings yet. Those added in loadView show this plugin's values as soon as
    // they are bound.
    binder_->setObject(plugin);
    if (plugin)
        customSettingsController_ = makeCustomSettingsController(customSettingsClassName(plugin->objectClass().name()), plugin);
    // This follows the making of the writer's pane, so that the override below can hand the
    // manager on to it.
    setDatabaseManager(plugin ? plugin->databaseManager() : nullptr);
}

ZVExportPluginSettingsController::~ZVExportPluginSettingsController()
{
    // The accessory view gives its content back when it goes: the pane's view must
    // reach its controller first, which deletes it.
    if (accessoryView_)
        accessoryView_->setContentView(nullptr, false);
}

// Drops the first two characters and wraps the rest: "ZVCSVExportPlugin" becomes "CSVExportPlugin"
// and then "ZVCSVExportPluginSettingsController". The argument must be at least as long as its
// two-letter prefix.
QString ZVExportPluginSettingsController::customSettingsClassName(const QString& pluginClassName)
{
    return QStringLiteral("ZV%1SettingsController").arg(pluginClassName.mid(2));
}

std::unique_ptr<ZVExportPluginCustomSettingsController>
ZVExportPluginSettingsController::makeCustomSettingsController(const QString& className, ZVExportPlugin* plugin)
{
    // An unknown name yields an empty function, which tests false and leads to a null result.
    const PaneMaker maker = paneMakers().value(className);
    return maker ? maker(plugin) : nullptr;
}

ZVExportPlugin* ZVExportPluginSettingsController::plugin() const
{
    return pluginOf(binder_->object());
}

void ZVExportPluginSettingsController::setPlugin(ZVExportPlugin* plugin)
{
    if (plugin == this->plugin())
        return;
    // The binder switches first, because fillEncodings asks it for the current plugin. The
    // encoding pop-up is then rebuilt, as the new plugin may offer other encodings than the rows
    // now in it.
    binder_->setObject(plugin);
    fillEncodings();
}

void ZVExportPluginSettingsController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBEditViewController::setDatabaseManager(manager);
    // The writer's pane is a controller of its own and has to receive the manager separately.
    if (customSettingsController_)
        customSettingsController_->setDatabaseManager(manager);
}

// Rebuilds the encoding rows for the current plugin and selects the encoding in effect. Without a
// plugin the pop-up ends up empty and disabled.
void ZVExportPluginSettingsController::fillEncodings()
{
    // setPlugin may come before the view is loaded; loadView calls this again once the button
    // exists.
    if (!encodingButton_)
        return;
    const ZVExportPlugin* plugin = this->plugin();
    const QList<const QBStringEncoding*> encodings = plugin ? plugin->availableEncodings() : QList<const QBStringEncoding*>{};
    // Clearing and refilling do not emit activated, the signal the binding listens to, so this
    // stores nothing in the plugin.
    encodingButton_->clear();
    for (const QBStringEncoding* encoding : encodings)
        encodingButton_->addItem(encoding->description(), ZVExportPaneBinder::constantData(encoding));
    // A writer with one encoding (JSON: UTF-8) shows it without a choice.
    encodingButton_->setEnabled(encodings.size() > 1);
    // Clearing the rows lost the selection, so it is set again here from the effective encoding.
    if (plugin)
        encodingButton_->setCurrentIndex(encodingButton_->findData(ZVExportPaneBinder::constantData(plugin->effectiveEncoding())));
}

void ZVExportPluginSettingsController::loadView()
{
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    encodingButton_ = new QComboBox(root);
    encodingButton_->setObjectName(QStringLiteral("encodingButton"));
    dateFormatField_ = new QLineEdit(root);
    dateFormatField_->setObjectName(QStringLiteral("dateFormatField"));
    decimalSeparatorButton_ = new QComboBox(root);
    decimalSeparatorButton_->setObjectName(QStringLiteral("decimalSeparatorButton"));
    // The separator choices come from static functions and do not depend on the plugin, so they
    // are filled once here and not again in setPlugin.
    for (const QBCharacterSeparator* separator : ZVExportPlugin::availableDecimalSeparators())
        decimalSeparatorButton_->addItem(separator->description(), ZVExportPaneBinder::constantData(separator));
    groupingSeparatorButton_ = new QComboBox(root);
    groupingSeparatorButton_->setObjectName(QStringLiteral("groupingSeparatorButton"));
    for (const QBCharacterSeparator* separator : ZVExportPlugin::availableGroupingSeparators())
        groupingSeparatorButton_->addItem(separator->description(), ZVExportPaneBinder::constantData(separator));
    skipSettingsButton_ = new QCheckBox(QBLocalizedString(QStringLiteral("ExportPluginSkipSettings")), root);
    skipSettingsButton_->setObjectName(QStringLiteral("skipSettingsButton"));

    const QString encodingKey = QStringLiteral("ExportPlugin.encoding");
    const QString dateFormatKey = QStringLiteral("ExportPlugin.dateFormat");
    const QString decimalKey = QStringLiteral("ExportPlugin.decimalSeparator");
    const QString groupingKey = QStringLiteral("ExportPlugin.groupingSeparator");
    form->addRow(label(encodingKey), encodingButton_);
    form->addRow(label(dateFormatKey), dateFormatField_);
    form->addRow(label(decimalKey), decimalSeparatorButton_);
    form->addRow(label(groupingKey), groupingSeparatorButton_);
    form->addRow(QString(), skipSettingsButton_);

    accessoryView_ = new QBAccessoryView(root);
    accessoryView_->setObjectName(QStringLiteral("customSettingsView"));
    layout->addWidget(accessoryView_);
    layout->addStretch(1);

    // The rows must exist before the binding is made: bindChoice shows the value at once and would
    // find no row for it in an empty pop-up.
    fillEncodings();
    // The readers and writers below use pluginOf(o) without a null test. The binder calls them
    // just for a non-null object, and this controller gives it plugins alone.
    binder_->bindChoice(
        encodingButton_, QStringLiteral("encoding"), label(encodingKey),
        [](QBRuntimeObject* o) { return ZVExportPaneBinder::constantData(pluginOf(o)->effectiveEncoding()); },
        [](QBRuntimeObject* o, const QVariant& v) {
            // The row's number is turned back into the address of the constant it was made from.
            pluginOf(o)->setEncoding(ZVExportPaneBinder::constantOf<QBStringEncoding>(v));
        });
    binder_->bindText(
        dateFormatField_, QStringLiteral("dateFormat"), label(dateFormatKey),
        [](QBRuntimeObject* o) { return QVariant(pluginOf(o)->dateFormat()); },
        [](QBRuntimeObject* o, const QVariant& v) { pluginOf(o)->setDateFormat(v.toString()); });
    binder_->bindChoice(
        decimalSeparatorButton_, QStringLiteral("decimalSeparator"), label(decimalKey),
        [](QBRuntimeObject* o) {
            // An unset decimal separator is shown as the dot.
            return ZVExportPaneBinder::constantData(
                shownSeparator(pluginOf(o)->decimalSeparator(), QBCharacterSeparator::dotSeparator()));
        },
        [](QBRuntimeObject* o, const QVariant& v) {
            pluginOf(o)->setDecimalSeparator(ZVExportPaneBinder::constantOf<QBCharacterSeparator>(v));
        });
    binder_->bindChoice(
        groupingSeparatorButton_, QStringLiteral("groupingSeparator"), label(groupingKey),
        [](QBRuntimeObject* o) {
            // An unset grouping separator is shown as the "no separator" row.
            return ZVExportPaneBinder::constantData(
                shownSeparator(pluginOf(o)->groupingSeparator(), QBCharacterSeparator::noSeparator()));
        },
        [](QBRuntimeObject* o, const QVariant& v) {
            pluginOf(o)->setGroupingSeparator(ZVExportPaneBinder::constantOf<QBCharacterSeparator>(v));
        });
    // The box says "skip" while the property says "show", hence the negation: ticking it commits
    // false to setShowSettings, and a stored true shows as an unticked box.
    binder_->bindCheck(
        skipSettingsButton_, QStringLiteral("showSettings"), label(QStringLiteral("ExportPlugin.showSettings")), true,
        [](QBRuntimeObject* o) { return QVariant(pluginOf(o)->showSettings()); },
        [](QBRuntimeObject* o, const QVariant& v) { pluginOf(o)->setShowSettings(v.toBool()); });

    // Asking for view() here brings the writer's pane into being together with the common form. A
    // writer without a pane leaves the accessory view empty.
    if (customSettingsController_)
        accessoryView_->setContentView(customSettingsController_->view(), false);
    setView(root);
}
