/*
 * Builds the edit form for an account and runs it as a sheet attached to a window. editNode()
 * picks the controller for the kind of account, and editAccount() hands it the account, gives it
 * to the sheet and starts the sheet. The controls are bound to key paths of the account, so edits
 * go straight to the model. The list of bindings lets setAccount() point existing controls at
 * another account. Currency lists and formats are refreshed separately, whenever the manager, the
 * account or the account's currency changes.
 */
#include "shell/ZVAbstractAccountController.h"

#include "shell/ZVAccountController.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBButton.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBImageView.h"
#include "controls/QBObserverPopUpButton.h"
#include "controls/QBTextField.h"
#include "document/QBDocument.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBObserver.h"
#include "foundation/QBPropertyBinder.h"
#include "foundation/QBValueTransformer.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "window/QBAttachedWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

namespace {

// Turns a value into whether there is one. An object pointer counts when it unwraps to non-null,
// any other value when it is valid and not null. The test is presence, not truth, so 0 and false
// both give true.
class IsNotNilTransformer : public QBValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        if (value.metaType() == QMetaType::fromType<QBRuntimeObject*>())
            return qbUnwrap(value) != nullptr;
        return value.isValid() && !value.isNull();
    }
};

} // namespace

ZVAbstractAccountController::ZVAbstractAccountController(QObject* parent) : QBEditViewController(parent)
{
    // The bindings refer to the transformer by name, so it has to be registered before loadView()
    // makes them.
    registerIsNotNilTransformer();
    // Created here and not in loadView(), because setDatabaseManager() uses it without a check and
    // may run before the view exists.
    currenciesObserver_ = std::make_unique<QBObserver>(QStringLiteral("currencies"), QString(), QString());
}

ZVAbstractAccountController::~ZVAbstractAccountController()
{
    // The callback captures this controller, so it is dropped first. The button only borrows the
    // observer owned here and must let go of it before the member is destroyed.
    currencyObservation_ = {};
    if (currencyButton_)
        currencyButton_->setObserver(nullptr);
}

void ZVAbstractAccountController::registerIsNotNilTransformer()
{
    // Transformers are shared by name, so the first controller registers it and later ones find it
    // there.
    if (!QBValueTransformer::valueTransformerForName(IsNotNilTransformerName))
        QBValueTransformer::setValueTransformer(std::make_shared<IsNotNilTransformer>(), IsNotNilTransformerName);
}

void ZVAbstractAccountController::addSheetButtons(QFormLayout* form, QBAttachedWindow* sheet)
{
    // The sheet's edits are live: OK ends it once the focused field takes its value, Cancel ends it as it is.
    auto* buttons = new QDialogButtonBox;
    QPushButton* cancel = buttons->addButton(QBFrameworkLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(QBFrameworkLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("validateSheet:"));
    cancel->setObjectName(QStringLiteral("cancelSheet:"));
    ok->setDefault(true);
    // The sheet may be destroyed while the buttons still exist; the guarded pointer then turns
    // null and a click does nothing.
    QPointer<QBAttachedWindow> guarded(sheet);
    QObject::connect(ok, &QPushButton::clicked, buttons, [guarded] {
        if (guarded)
            guarded->validateSheet();
    });
    QObject::connect(cancel, &QPushButton::clicked, buttons, [guarded] {
        if (guarded)
            guarded->cancelSheet();
    });
    form->addRow(buttons);
}

// Returns null without a controller or an account, and the controller passed in is then destroyed.
// Otherwise the sheet takes the controller over and deletes itself after it ends, so the caller
// must not delete the result.
QBAttachedWindow* ZVAbstractAccountController::editAccount(std::unique_ptr<ZVAbstractAccountController> controller,
                                                           ZVAbstractAccount* account, QWidget* window,
                                                           const QString& frameAutosaveName)
{
    if (!controller || !account)
        return nullptr;
    // The raw pointer is taken before the controller is moved into the sheet, since the unique
    // pointer is empty afterwards.
    ZVAbstractAccountController* editor = controller.get();
    // The manager goes first, so that the currency refresh in setAccount() already finds the
    // library.
    editor->setDatabaseManager(account->databaseManager());
    editor->setAccount(account);
    QBAttachedWindow* sheet =
        QBAttachedWindow::attachedWindowWithRootViewController(std::move(controller), frameAutosaveName, window);
    addSheetButtons(editor->form(), sheet);
    QPointer<QBAttachedWindow> guarded(sheet);
    // Runs when the sheet ends. The editor is told first, while it still exists. The sheet goes
    // through deleteLater() because this can run inside the click handler of one of its own
    // buttons.
    auto ended = [editor, guarded](QBAttachedWindow*) {
        editor->windowWillClose();
        if (guarded)
            guarded->deleteLater();
    };
    // With a QBDocument the sheet also gets the document's activities; an account without a
    // manager or with another kind of document uses the plain form.
    auto* document = dynamic_cast<QBDocument*>(account->databaseManager() ? account->databaseManager()->document() : nullptr);
    if (document)
        sheet->beginSheetInWindow(window, document->activities(), ended);
    else
        sheet->beginSheetInWindow(window, ended);
    if (editor->nameField())
        editor->nameField()->setFocus();
    // Just the full account editor has this extra step, and it comes once the sheet has begun.
    if (auto* accountEditor = dynamic_cast<ZVAccountController*>(editor))
        accountEditor->didBeginEditing();
    return sheet;
}

QBAttachedWindow* ZVAbstractAccountController::editNode(ZVAbstractAccount* account, QWidget* window)
{
    if (!account)
        return nullptr;
    // A ZVAccount gets the larger editor, any other node the basic form. Each has its own autosave
    // name, so their window frames don't overwrite each other.
    if (dynamic_cast<ZVAccount*>(account))
        return editAccount(std::make_unique<ZVAccountController>(), account, window, AccountFrameAutosaveName);
    return editAccount(std::make_unique<ZVAbstractAccountController>(), account, window, AbstractAccountFrameAutosaveName);
}

// Works before or after the view is loaded: bind() uses the account set by then, and controls
// bound earlier are moved over by rebindAll().
void ZVAbstractAccountController::setAccount(ZVAbstractAccount* account)
{
    if (account == account_)
        return;
    account_ = account;
    rebindAll();
}

void ZVAbstractAccountController::rebindAll()
{
    // Each entry is tried for its own property and for "enabled". Entries from bindEnabled() have
    // an empty property, so only the second lookup matters for them. The name field has two
    // entries, and its "enabled" binder simply gets the same account twice.
    for (const Binding& binding : std::as_const(bindings_))
        if (binding.control)
            for (const QString& property : {binding.property, QStringLiteral("enabled")})
                if (QBPropertyBinder* binder = QB::propertyBinder(binding.control, property))
                    binder->setObservedObject(account_);
    // Dropping the old observation stops the previous account from refreshing this form. The
    // direct call below is needed because an observation reports only later changes.
    currencyObservation_ = {};
    if (account_)
        currencyObservation_ = account_->observe(QStringLiteral("currency"),
                                                 [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateCurrencies(); });
    updateCurrencies();
}

void ZVAbstractAccountController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBEditViewController::setDatabaseManager(manager);
    currenciesObserver_->setObservedObject(ZVLibrary::libraryOf(manager));
    updateCurrencies();
}

// Binds a control's value and its enabled state. An empty property leaves out the value, and a
// control that isn't a widget gets no enabled binding.
void ZVAbstractAccountController::bind(QObject* control, const QString& property, const QString& keyPath,
                                       const QString& enabledKeyPath)
{
    if (!property.isEmpty()) {
        QB::bindProperty(control, property, account_, keyPath);
        bindings_.append({control, property});
    }
    if (auto* widget = qobject_cast<QWidget*>(control))
        bindEnabled(widget, enabledKeyPath);
}

void ZVAbstractAccountController::bindEnabled(QWidget* control, const QString& enabledKeyPath)
{
    // "self" tests the account itself, so by default a control is enabled while there is an
    // account and disabled without one.
    QB::bindProperty(control, QStringLiteral("enabled"), account_,
                     enabledKeyPath.isEmpty() ? QStringLiteral("self") : enabledKeyPath, IsNotNilTransformerName);
    bindings_.append({control, QString()});
}

// Refreshes at once, so a field added late doesn't wait for the next currency change.
void ZVAbstractAccountController::bindCurrency(QBCurrencyField* field)
{
    currencyFields_.append(field);
    updateCurrencies();
}

void ZVAbstractAccountController::updateCurrencies()
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<const QBCurrencyProtocol*> currencies;
    if (library)
        for (ZVCurrency* currency : library->currencies())
            currencies.append(currency);
    // Without an account, or with one that has no currency, the fields use the library's first
    // currency. With no library or an empty one it stays null.
    const QBCurrencyProtocol* currency = account_ ? account_->currency() : nullptr;
    if (!currency && library && !library->currencies().isEmpty())
        currency = library->currencies().first();
    // Fields are held by guarded pointers, so those destroyed in the meantime are skipped.
    for (const QPointer<QBCurrencyField>& field : std::as_const(currencyFields_)) {
        if (!field)
            continue;
        // The list is set before the selection, so the chosen currency is already among the known
        // ones.
        field->setCurrencies(currencies);
        field->setCurrency(currency);
    }
}

void ZVAbstractAccountController::loadView()
{
    auto* root = new QWidget;
    form_ = new QFormLayout(root);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    iconView_ = new QBImageView(root);
    iconView_->setFixedSize(32, 32);
    nameField_ = new QBTextField(root);
    nameField_->setObjectName(QStringLiteral("nameField"));
    // The icon takes the place of the row's label.
    form_->addRow(iconView_, nameField_);

    currencyButton_ = new QBObserverPopUpButton(false, root);
    currencyButton_->setTitleKeyPath(QStringLiteral("title"));
    // The menu follows the library's currencies through the observer, which setDatabaseManager()
    // points at the current library.
    currencyButton_->setObserver(currenciesObserver_.get());
    form_->addRow(QBLocalizedString(QStringLiteral("Currency")), currencyButton_);

    warningBalanceField_ = new QBCurrencyField(root);
    form_->addRow(QBLocalizedString(QStringLiteral("WarningBalance")), warningBalanceField_);
    commentField_ = new QBTextField(root);
    form_->addRow(QBLocalizedString(QStringLiteral("Comment")), commentField_);
    hiddenButton_ = new QBButton(root);
    hiddenButton_->setCheckable(true);
    hiddenButton_->setTitle(QBLocalizedString(QStringLiteral("Hidden")));
    form_->addRow(QString(), hiddenButton_);

    // The account may still be null here. The bindings are made anyway and get their object when
    // setAccount() is called.
    bind(iconView_, QStringLiteral("image"), QStringLiteral("icon"));
    bind(nameField_, QStringLiteral("stringValue"), QStringLiteral("name"));
    bind(currencyButton_, QStringLiteral("selectedRepresentedObject"), QStringLiteral("currency"));
    bind(warningBalanceField_, QStringLiteral("objectValue"), QStringLiteral("warningBalance"));
    // The amount and its currency are bound separately: the balance comes through the binding
    // above, the currency through updateCurrencies().
    bindCurrency(warningBalanceField_);
    bind(commentField_, QStringLiteral("stringValue"), QStringLiteral("comment"));
    bind(hiddenButton_, QStringLiteral("state"), QStringLiteral("hidden"));
    root->resize(420, 220);
    setView(root);
}
