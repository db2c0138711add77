#pragma once

#include "controls/QBButton.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBImageView.h"
#include "controls/QBObserverPopUpButton.h"
#include "controls/QBTextField.h"
#include "platform/QBKeyValueObserving.h"
#include "window/QBEditViewController.h"

#include <QPointer>
#include <memory>

class QBAttachedWindow;
class QBObserver;
class QFormLayout;
class ZVAbstractAccount;

// The sheet that edits a node of the accounts tree (a group or a person here;
// ZVAccountController adds an account's fields). Every control is bound live to
// the node: each edit goes through the model's setter with its own undo step, so
// ending the sheet, confirmed or cancelled, undoes nothing.
class ZVAbstractAccountController : public QBEditViewController {
    Q_OBJECT
public:
    static inline const QString AccountFrameAutosaveName = QStringLiteral("Account");
    static inline const QString AbstractAccountFrameAutosaveName = QStringLiteral("Abstract Account");
    // The value transformer "enabled" bindings use: true for anything but none.
    static inline const QString IsNotNilTransformerName = QStringLiteral("NSIsNotNil");

    explicit ZVAbstractAccountController(QObject* parent = nullptr);
    ~ZVAbstractAccountController() override;

    // Opens the sheet on the window inside the node's document activities; the
    // sheet owns the controller and calls windowWillClose once it ended.
    static QBAttachedWindow* editAccount(std::unique_ptr<ZVAbstractAccountController> controller,
                                         ZVAbstractAccount* account, QWidget* window, const QString& frameAutosaveName);
    // The sheet for a node of the tree: the account editor for an account, else this one.
    static QBAttachedWindow* editNode(ZVAbstractAccount* account, QWidget* window);

    ZVAbstractAccount* account() const { return account_; }
    virtual void setAccount(ZVAbstractAccount* account);
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // After the sheet ended, whichever way.
    virtual void windowWillClose() {}

    QBImageView* iconView() const { return iconView_; }
    QBTextField* nameField() const { return nameField_; }
    QBObserverPopUpButton* currencyButton() const { return currencyButton_; }
    QBCurrencyField* warningBalanceField() const { return warningBalanceField_; }
    QBTextField* commentField() const { return commentField_; }
    QBButton* hiddenButton() const { return hiddenButton_; }

protected:
    void loadView() override;
    // The form of the common fields; subclasses add their rows to it.
    QFormLayout* form() const { return form_; }
    // Binds the control's property to the key path of the edited node, and its
    // enabled state to the node itself or, with an enabled key path, to that
    // key path's value being set. Bindings follow the node set later.
    void bind(QObject* control, const QString& property, const QString& keyPath, const QString& enabledKeyPath = {});
    void bindEnabled(QWidget* control, const QString& enabledKeyPath = {});
    // Keeps a currency field's currency that of the node and its currencies the library's.
    void bindCurrency(QBCurrencyField* field);
    void rebindAll();
    void updateCurrencies();

private:
    // OK and Cancel under the form, ending the sheet.
    static void addSheetButtons(QFormLayout* form, QBAttachedWindow* sheet);
    struct Binding {
        QPointer<QObject> control;
        QString property;
    };
    void registerIsNotNilTransformer();

    ZVAbstractAccount* account_ = nullptr;
    QList<Binding> bindings_;
    QList<QPointer<QBCurrencyField>> currencyFields_;
    QBObservation currencyObservation_;
    std::unique_ptr<QBObserver> currenciesObserver_;
    QFormLayout* form_ = nullptr;
    QPointer<QBImageView> iconView_;
    QPointer<QBTextField> nameField_;
    QPointer<QBObserverPopUpButton> currencyButton_;
    QPointer<QBCurrencyField> warningBalanceField_;
    QPointer<QBTextField> commentField_;
    QPointer<QBButton> hiddenButton_;
};
