/*
 * Offers the currencies of a library in a pop-up and makes the chosen one the currency of the
 * row's security. The cell keeps one button and one observer for its whole life and points both at
 * a new object whenever the row changes. The editor instead has its own observer and no binding: a
 * choice runs a block that finds the security again and sets the currency in an undo group. In
 * both cases the observer has to outlive the button's use of it.
 */
#include "ZVSecurityCurrencyCell.h"

#include "controls/QBObserverPopUpButton.h"
#include "foundation/QBObserver.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "securities/ZVSecurity.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QHBoxLayout>

namespace {

// Ties an observer's life to the QObject tree: as a child of the editor it is deleted with it, and
// the unique_ptr then frees the observer.
struct ObserverHolder : QObject {
    using QObject::QObject;
    std::unique_ptr<QBObserver> observer;
};

QBDatabaseManager* managerOf(QBRuntimeObject* object)
{
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    return stored ? stored->databaseManager() : nullptr;
}

} // namespace

ZVSecurityCurrencyCell::ZVSecurityCurrencyCell(QWidget* parent) : QBStandardTableCellView(parent)
{
    textField()->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    // The layout has to exist by now, since setButton only inserts the button into a layout it
    // finds.
    setButton(makeButton(this, nullptr, observer_));
}

ZVSecurityCurrencyCell::~ZVSecurityCurrencyCell()
{
    // observer_ is destroyed with the members, before the base class deletes the child button, so
    // the button must drop its pointer first.
    if (button_)
        button_->setObserver(nullptr);
}

void ZVSecurityCurrencyCell::setButton(QBObserverPopUpButton* button)
{
    if (button_ == button)
        return;
    button_ = button;
    if (button_ && layout() && layout()->indexOf(button_) < 0)
        layout()->addWidget(button_);
    setControl(button_);
}

QBObserverPopUpButton* ZVSecurityCurrencyCell::makeButton(QWidget* parent, QBRuntimeObject* object,
                                                          std::unique_ptr<QBObserver>& observer)
{
    // Ownership goes to the caller's pointer, replacing what it held; the button only borrows the
    // observer, so the caller has to keep it while the button uses it.
    observer = std::make_unique<QBObserver>(QStringLiteral("currencies"), QString(), QString());
    auto* button = new QBObserverPopUpButton(false, parent);
    button->setTitleKeyPath(QStringLiteral("code"));
    button->setObserver(observer.get());
    observer->setObservedObject(ZVLibrary::libraryOf(managerOf(object)));
    // The constructor passes no object and gets an unbound button; setObjectValue binds it once a
    // row is known.
    if (object)
        button->bindSelectedObject(object, QStringLiteral("currency"));
    return button;
}

void ZVSecurityCurrencyCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    if (!button_)
        return;
    observer_->setObservedObject(ZVLibrary::libraryOf(managerOf(object)));
    // Ends the binding to the former row's object, so a reused cell stops following it; with a
    // null object the button stays unbound.
    button_->unbindSelectedObject();
    if (object)
        button_->bindSelectedObject(object, QStringLiteral("currency"));
}

QWidget* ZVSecurityCurrencyCell::createEditor(QWidget* parent, QBRuntimeObject* object) const
{
    auto* security = dynamic_cast<ZVSecurity*>(object);
    QBDatabaseManager* manager = managerOf(object);
    if (!security || !manager)
        return nullptr;
    auto* editor = new QBObserverPopUpButton(false, parent);
    // Made after the button's menu, the holder goes after it: the menu never outlives its observer.
    auto* holder = new ObserverHolder(editor);
    holder->observer = std::make_unique<QBObserver>(QStringLiteral("currencies"), QString(), QString());
    holder->observer->setObservedObject(ZVLibrary::libraryOf(manager));
    editor->setTitleKeyPath(QStringLiteral("code"));
    editor->setObserver(holder->observer.get());
    // Selected before the block is installed, so showing the current currency cannot run the
    // block.
    editor->setSelectedRepresentedObject(security->currency());
    const QString identifier = security->ID();
    editor->setBlock([manager, identifier](QBObserverPopUpButton*, QBRuntimeObject* chosen) {
        auto* edited = dynamic_cast<ZVSecurity*>(manager->objectWithID(identifier));
        auto* currency = dynamic_cast<ZVCurrency*>(chosen);
        // Choosing the currency the security already has ends here, before an undo group is
        // opened.
        if (!edited || !currency || edited->currency() == currency)
            return;
        QBUndoManager* undo = manager->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        edited->setCurrency(currency);
        if (undo) {
            undo->setActionName(QBLocalizedString(QStringLiteral("ChangeCurrency")));
            undo->endUndoGrouping();
        }
    });
    return editor;
}
