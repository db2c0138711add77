/*
 * Builds the common settings pane and keeps its controls and the configuration in step. An edit
 * goes through undoStep to a setter of plugin_; a change of the configuration comes back through
 * observation_ to showConstants, which refills the controls as a whole instead of the one that
 * changed. loadView makes the widgets and ends with bindAll, which setPlugin runs again for
 * another configuration. checks_, checkKeys_ and the Checks table share one index, so they must
 * keep the same order and length.
 */
#include "import/screens/ZVImportPluginSettingsController.h"

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "foundation/QBStringEncoding.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/screens/ZVCSVImportPluginSettingsController.h"
#include "import/screens/ZVImportPluginCustomSettingsController.h"
#include "import/screens/ZVJSONImportPluginSettingsController.h"
#include "import/screens/ZVXMLImportPluginSettingsController.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFormLayout>
#include <QHash>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("ZVImportSessionController"));
}

// Gives the differently typed panes one signature so that they fit in a single table. A Pane must
// derive from the custom settings controller and be constructible from a plugin pointer alone.
template <class Pane>
ZVImportPluginSettingsController::CustomMaker maker()
{
    return [](ZVImportPlugin* plugin) { return std::make_unique<Pane>(plugin); };
}

// The formats' own panes, made on first use.
QHash<QString, ZVImportPluginSettingsController::CustomMaker>& customMakers()
{
    // A local static is built on the first call, so a registration made during program start-up
    // also finds the table ready.
    static QHash<QString, ZVImportPluginSettingsController::CustomMaker> makers{
        {QStringLiteral("ZVCSVImportPluginSettingsController"), maker<ZVCSVImportPluginSettingsController>()},
        {QStringLiteral("ZVXMLImportPluginSettingsController"), maker<ZVXMLImportPluginSettingsController>()},
        {QStringLiteral("ZVJSONImportPluginSettingsController"), maker<ZVJSONImportPluginSettingsController>()},
    };
    return makers;
}

// The check boxes in their accessor order, with the key each is bound to.
struct Check {
    // Serves as the key-value key and as the stem of the object name: "reconcile" gives the box
    // named "reconcileButton".
    const char* key;
    // A localization key that loadView passes through text(), not the words shown.
    const char* title;
    // True for a box that is indented and can be used only while reconcile is on.
    bool followsReconcile;
};
// The header's accessors read fixed positions, such as 3 for reconcile and 10 for updateStatus. A
// new row goes at the end, or those positions must be changed with it.
constexpr Check Checks[] = {
    {"categorize", "Categorize", false},
    {"setClearedStatusByDefault", "SetClearedStatusByDefault", false},
    {"applyRules", "ApplyRules", false},
    {"reconcile", "Reconcile", false},
    {"reconcileUsingName", "ReconcileUsingName", true},
    {"reconcileUsingDate", "ReconcileUsingDate", true},
    {"updateDate", "UpdateDate", true},
    {"updateValueDate", "UpdateValueDate", true},
    {"updateName", "UpdateName", true},
    {"updateComment", "UpdateComment", true},
    {"updateStatus", "UpdateStatus", true},
};

} // namespace

// The format's pane is chosen here from the class of the first plugin. When no maker is found
// under the name, custom_ stays null and loadView adds nothing below the common controls.
ZVImportPluginSettingsController::ZVImportPluginSettingsController(ZVImportPlugin* plugin)
    : plugin_(plugin)
{
    setDatabaseManager(plugin ? plugin->databaseManager() : nullptr);
    const QString name = customSettingsControllerName(plugin);
    if (auto found = customMakers().constFind(name); found != customMakers().constEnd())
        custom_ = found.value()(plugin);
}

ZVImportPluginSettingsController::~ZVImportPluginSettingsController() = default;

// A second registration under the same name replaces the first. It counts only for controllers
// constructed afterwards, because the table is read in the constructor.
void ZVImportPluginSettingsController::registerCustomSettingsController(const QString& className, CustomMaker maker)
{
    customMakers().insert(className, std::move(maker));
}

QString ZVImportPluginSettingsController::customSettingsControllerName(const ZVImportPlugin* plugin)
{
    if (!plugin)
        return {};
    // Drops the first two letters of the class name and puts the rest in the pattern:
    // ZVCSVImportPlugin becomes CSVImportPlugin, then ZVCSVImportPluginSettingsController. The
    // result must match a key of customMakers() exactly.
    return QStringLiteral("ZV%1SettingsController").arg(plugin->objectClass().name().mid(2));
}

void ZVImportPluginSettingsController::setPlugin(ZVImportPlugin* plugin)
{
    if (plugin == plugin_)
        return;
    plugin_ = plugin;
    setDatabaseManager(plugin ? plugin->databaseManager() : nullptr);
    if (custom_)
        custom_->setPlugin(plugin);
    // Before the view is loaded there are no controls to fill; loadView calls bindAll itself and
    // then takes up the plugin stored here.
    if (isViewLoaded())
        bindAll();
}

// The pane ----------------------------------------------------------------------------------------

void ZVImportPluginSettingsController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVImportPluginSettingsController"));
    auto* layout = new QVBoxLayout(root);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    encodingButton_ = addConstantButton(form, text(QStringLiteral("Encoding")), QStringLiteral("encoding"));
    dateFormatField_ = new QLineEdit(root);
    dateFormatField_->setObjectName(QStringLiteral("dateFormatField"));
    form->addRow(text(QStringLiteral("DateFormat")) + QStringLiteral(" :"), dateFormatField_);
    decimalSeparatorButton_ = addConstantButton(form, text(QStringLiteral("DecimalSeparator")), QStringLiteral("decimalSeparator"));
    groupingSeparatorButton_ = addConstantButton(form, text(QStringLiteral("GroupingSeparator")), QStringLiteral("groupingSeparator"));

    // addCheck appends to both lists, so they start empty here; leftover entries would shift each
    // box away from its row in Checks.
    checks_.clear();
    checkKeys_.clear();
    for (const Check& check : Checks) {
        QCheckBox* box = addCheck(layout, QString::fromLatin1(check.key), text(QString::fromLatin1(check.title)));
        // The field for the number of days belongs to this box, so its row is put in directly
        // after it.
        if (QString::fromLatin1(check.key) == QLatin1String("reconcileUsingDate")) {
            auto* days = new QHBoxLayout;
            numberOfDaysField_ = new QLineEdit(root);
            numberOfDaysField_->setObjectName(QStringLiteral("numberOfDaysField"));
            numberOfDaysField_->setMaximumWidth(60);
            days->addSpacing(20);
            days->addWidget(new QLabel(text(QStringLiteral("NumberOfDays")), root));
            days->addWidget(numberOfDaysField_);
            days->addStretch();
            layout->addLayout(days);
            // editingFinished comes on Return or when the focus leaves, so a typed number makes
            // one undo step and not one for each digit.
            connect(numberOfDaysField_, &QLineEdit::editingFinished, this, [this] { writeNumberOfDays(); });
        }
        if (check.followsReconcile)
            box->setContentsMargins(20, 0, 0, 0);
    }
    skipSettingsButton_ = new QCheckBox(text(QStringLiteral("SkipDialog")), root);
    skipSettingsButton_->setObjectName(QStringLiteral("skipSettingsButton"));
    layout->addWidget(skipSettingsButton_);
    // clicked comes from the user and not from setChecked, so showConstants can tick the box
    // without writing back. The box means the opposite of the setting: ticked stores showSettings
    // as false.
    connect(skipSettingsButton_, &QCheckBox::clicked, this, [this](bool skip) {
        if (plugin_)
            undoStep(skipSettingsButton_->text(), [this, skip] { plugin_->setShowSettings(!skip); });
    });
    connect(dateFormatField_, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when nothing was typed; the comparison keeps such a visit
        // from leaving an empty undo step.
        if (plugin_ && dateFormatField_->text() != plugin_->dateFormat())
            undoStep(text(QStringLiteral("DateFormat")), [this] { plugin_->setDateFormat(dateFormatField_->text()); });
    });
    if (custom_) {
        layout->addSpacing(10);
        layout->addWidget(custom_->view());
    }
    layout->addStretch();
    // setView comes before bindAll, since showConstants returns at once while no view is loaded.
    setView(root);
    bindAll();
}

QCheckBox* ZVImportPluginSettingsController::addCheck(QVBoxLayout* layout, const QString& key, const QString& title)
{
    auto* box = new QCheckBox(title, layout->parentWidget());
    box->setObjectName(key + QStringLiteral("Button"));
    layout->addWidget(box);
    checks_.append(box);
    checkKeys_.append(key);
    // key and title are captured by value because the handler outlives this call.
    connect(box, &QCheckBox::clicked, this, [this, key, title](bool checked) {
        if (plugin_ && plugin_->valueForKey(key).toBool() != checked)
            undoStep(title, [this, key, checked] { plugin_->setValueForKey(checked, key); });
    });
    return box;
}

QComboBox* ZVImportPluginSettingsController::addConstantButton(QFormLayout* form, const QString& title, const QString& key)
{
    auto* button = new QComboBox(form->parentWidget());
    button->setObjectName(key + QStringLiteral("Button"));
    form->addRow(title + QStringLiteral(" :"), button);
    // activated is sent for a choice by the user, not for setCurrentIndex, so refilling the list
    // does not write to the configuration. It also comes when the current entry is picked again,
    // which chooseConstant filters out.
    connect(button, &QComboBox::activated, this, [this, button, key] { chooseConstant(button, key); });
    return button;
}

// Both ways ---------------------------------------------------------------------------------------

void ZVImportPluginSettingsController::bindAll()
{
    // Emptied first so that no observation of the former plugin is kept when plugin_ is now null.
    observation_ = {};
    if (plugin_) {
        // Starting from checkKeys_ means a new row in Checks is observed without a change here.
        QStringList keys = checkKeys_;
        keys << QStringLiteral("encoding") << QStringLiteral("decimalSeparator") << QStringLiteral("groupingSeparator")
             << QStringLiteral("dateFormat") << QStringLiteral("numberOfDays") << QStringLiteral("showSettings");
        // The changed key is ignored and everything is shown again, because settings affect each
        // other's controls: reconcile alone switches seven other boxes on or off.
        observation_ = plugin_->observeKeyPaths(keys, [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            showConstants();
        });
    }
    showConstants();
}

void ZVImportPluginSettingsController::showConstants()
{
    // showing_ stops a refill from starting another inside it, should filling a control or reading
    // the plugin lead back here.
    if (!isViewLoaded() || showing_)
        return;
    showing_ = true;
    // A null empty string means the list has no leading entry, and an unknown current value then
    // leaves nothing selected (-1). With a leading entry the choices start at index 1, and a null
    // or unknown value falls back to index 0, so a configuration without a decimal separator shows
    // "Automatic".
    const auto fill = [](QComboBox* button, const QList<const QBConstant*>& choices, const QBConstant* current,
                         const QString& empty) {
        button->clear();
        if (!empty.isNull())
            button->addItem(empty);
        // Entries are told apart by the address of the constant. The address stored is that of the
        // QBConstant base, so chooseConstant must cast back to QBConstant before it asks for the
        // derived type.
        for (const QBConstant* choice : choices)
            button->addItem(choice->description(), QVariant::fromValue(static_cast<const void*>(choice)));
        const int at = button->findData(QVariant::fromValue(static_cast<const void*>(current)));
        button->setCurrentIndex(at >= 0 ? at : (empty.isNull() ? -1 : 0));
    };
    const auto constants = [](const auto& list) {
        QList<const QBConstant*> out;
        for (const auto* item : list)
            out.append(item);
        return out;
    };
    const bool on = plugin_ != nullptr;
    // The encodings come from the plugin itself, so without one the list is empty; the separators
    // come from static functions and are listed either way.
    fill(encodingButton_, on ? constants(plugin_->availableEncodings()) : QList<const QBConstant*>{},
         on ? plugin_->encoding() : nullptr, QString());
    fill(decimalSeparatorButton_, constants(ZVImportPlugin::availableDecimalSeparators()),
         on ? plugin_->decimalSeparator() : nullptr, text(QStringLiteral("Automatic")));
    fill(groupingSeparatorButton_, constants(ZVImportPlugin::availableGroupingSeparators()),
         on ? plugin_->groupingSeparator() : nullptr, text(QStringLiteral("Automatic")));
    dateFormatField_->setText(on ? plugin_->dateFormat() : QString());
    const bool reconcile = on && plugin_->reconcile();
    for (qsizetype at = 0; at < checks_.size(); ++at) {
        checks_[at]->setChecked(on && plugin_->valueForKey(checkKeys_[at]).toBool());
        // With reconcile off, row 3 (reconcile) stays usable while row 4 (reconcileUsingName) is
        // greyed, still showing its stored tick.
        checks_[at]->setEnabled(on && (!Checks[at].followsReconcile || reconcile));
    }
    skipSettingsButton_->setChecked(on && !plugin_->showSettings());
    showNumberOfDays();
    showing_ = false;
}

// Also takes away the red mark of a rejected entry, so after any refresh the field shows the
// stored number in its normal look.
void ZVImportPluginSettingsController::showNumberOfDays()
{
    numberOfDaysField_->setText(plugin_ ? QString::number(plugin_->numberOfDays()) : QString());
    numberOfDaysField_->setEnabled(plugin_ && plugin_->canModifyNumberOfDays());
    numberOfDaysField_->setProperty("invalid", false);
    numberOfDaysField_->setStyleSheet(QString());
}

void ZVImportPluginSettingsController::writeNumberOfDays()
{
    if (!plugin_)
        return;
    bool ok = false;
    // Spaces around the number are accepted: " 5 " gives 5. An empty field or "3.5" leaves ok
    // false.
    const int days = numberOfDaysField_->text().trimmed().toInt(&ok);
    if (!ok) {
        // Not a number: the configuration keeps its value, the field says what is wrong.
        numberOfDaysField_->setProperty("invalid", true);
        numberOfDaysField_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid red; }"));
        numberOfDaysField_->setToolTip(text(QStringLiteral("NumberOfDaysInvalid")));
        return;
    }
    numberOfDaysField_->setToolTip(QString());
    if (days != plugin_->numberOfDays())
        undoStep(text(QStringLiteral("NumberOfDays")), [this, days] { plugin_->setNumberOfDays(days); });
    // Needed when the number is unchanged and no undoStep refreshed the pane: "07" over a stored 7
    // makes no step, but the field is rewritten as "7" and a former red mark goes.
    showNumberOfDays();
}

void ZVImportPluginSettingsController::chooseConstant(QComboBox* button, const QString& key)
{
    if (!plugin_)
        return;
    // The "Automatic" entry carries no data, so chosen is null for it.
    const auto* chosen = static_cast<const QBConstant*>(button->currentData().value<const void*>());
    QString title;
    if (key == QLatin1String("encoding")) {
        title = text(QStringLiteral("Encoding"));
        // A null encoding is never written; picking the current one again makes no undo step.
        if (auto* encoding = dynamic_cast<const QBStringEncoding*>(chosen); encoding && encoding != plugin_->encoding())
            undoStep(title, [this, encoding] { plugin_->setEncoding(encoding); });
        return;
    }
    auto* separator = dynamic_cast<const QBCharacterSeparator*>(chosen);
    const bool decimal = key == QLatin1String("decimalSeparator");
    // Null equals null here, so choosing "Automatic" when the separator is already empty ends
    // without a step.
    if (separator == (decimal ? plugin_->decimalSeparator() : plugin_->groupingSeparator()))
        return;
    // "Automatic" clears both: the configuration keeps the two set or both empty.
    undoStep(text(decimal ? QStringLiteral("DecimalSeparator") : QStringLiteral("GroupingSeparator")), [this, decimal, separator] {
        if (decimal)
            plugin_->setDecimalSeparator(separator);
        else
            plugin_->setGroupingSeparator(separator);
    });
}

void ZVImportPluginSettingsController::undoStep(const QString& title, const std::function<void()>& block)
{
    // Without a plugin, a database manager or an undo manager the block still runs, only without a
    // group.
    QBUndoManager* undo = plugin_ && plugin_->databaseManager() ? plugin_->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    // The block runs before this method returns, so whatever its setters register falls inside the
    // open group and is undone together.
    block();
    if (undo) {
        undo->setActionName(title);
        undo->endUndoGrouping();
    }
    // Refreshes even if no change was announced, so a control whose value the setter did not take
    // goes back to the stored one.
    showConstants();
}
