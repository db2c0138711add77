/*
 * Adds an account's own fields to the common form and, below them, one pane chosen by account
 * type. loadView builds the four panes once; updateTypeView then shows the matching one and
 * decides whether the two opening amounts, initial balance and loan amount, can still be entered.
 * Bound controls write to the model as they change, but those two amounts stay in their fields
 * until windowWillClose turns the right one into a transaction. setAccount and setDatabaseManager
 * work before or after the view is loaded, because loadView repeats what they had to skip.
 */
#include "shell/ZVAccountController.h"

#include "import/screens/ZVFactorySettingsSearchField.h"

#include "shell/ZVCardsDataSource.h"
#include "shell/ZVCheckbooksDataSource.h"
#include "shell/ZVInterestRatesDataSource.h"
#include "shell/ZVOwnersController.h"
#include "shell/ZVOwnersView.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVFinancialInstitution.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBDateField.h"
#include "controls/QBDurationField.h"
#include "controls/QBObserverPopUpButton.h"
#include "controls/QBTextField.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBObserver.h"
#include "foundation/QBPropertyBinder.h"
#include "library/ZVLibrary.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "window/QBAccessoryView.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The position in this list is also the index in the type pop-up: savings, for example, is 2 in
// both. loadView, selectTypeOfAccount and typeChosen all go through this list, so a reordering
// stays consistent, and a type left out can't be chosen.
QList<const ZVAccountType*> accountTypes()
{
    return {ZVAccountType::checkingAccount(), ZVAccountType::creditCardAccount(), ZVAccountType::savingsAccount(),
            ZVAccountType::cashAccount(),     ZVAccountType::assetsAccount(),     ZVAccountType::loanAccount(),
            ZVAccountType::investmentAccount()};
}

// Takes out of the caller's set what the schedule produced; a missing schedule leaves the set as
// it is.
void removeGenerated(QSet<ZVTransaction*>& transactions, const ZVScheduledTransaction* schedule)
{
    if (!schedule)
        return;
    for (ZVTransaction* generated : schedule->transactions())
        transactions.remove(generated);
}

std::unique_ptr<QBSingleDataSourceSectionsController> makeList(std::unique_ptr<QBTreeNodesDataSource> dataSource)
{
    auto controller = std::make_unique<QBSingleDataSourceSectionsController>();
    controller->setDataSource(std::move(dataSource));
    return controller;
}

QFormLayout* makePaneForm(QWidget* pane)
{
    auto* form = new QFormLayout(pane);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

} // namespace

ZVAccountController::ZVAccountController(QObject* parent) : ZVAbstractAccountController(parent)
{
    // The lists are made here rather than in loadView because setDatabaseManager and
    // rootListsAtAccount use them without a null check, possibly before there is a view.
    checkbooksController_ = makeList(std::make_unique<ZVCheckbooksDataSource>());
    cardsController_ = makeList(std::make_unique<ZVCardsDataSource>());
    interestRatesController_ = makeList(std::make_unique<ZVInterestRatesDataSource>());
}

// The order matters. First the observations end, as their callbacks use this object. Then the
// pop-ups let go of their observers, which they hold by plain pointer while observers_ owns them.
// Last, a pane that still has a parent is taken from it: Qt deletes children with their parent,
// and the unique_ptr must stay the only owner.
ZVAccountController::~ZVAccountController()
{
    typeObservation_ = {};
    instalmentObservation_ = {};
    for (QObject* button : {static_cast<QObject*>(creditCardMainAccountButton_), static_cast<QObject*>(loanMainAccountButton_),
                            static_cast<QObject*>(savingsInterestCategoryButton_), static_cast<QObject*>(loanCapitalSplitCategoryButton_),
                            static_cast<QObject*>(loanInterestSplitCategoryButton_), static_cast<QObject*>(loanInsuranceSplitCategoryButton_)})
        if (auto* popUp = qobject_cast<QBObserverPopUpButton*>(button))
            popUp->setObserver(nullptr);
    // The panes not shown are ours; the shown one belongs to the accessory view.
    for (std::unique_ptr<QWidget>* pane : {&checkingView_, &creditCardView_, &savingsView_, &loanView_})
        if (*pane && (*pane)->parent())
            (*pane)->setParent(nullptr);
}

// Null when no node is set or when the node is a group or a person, so each user of the result has
// to allow for null.
ZVAccount* ZVAccountController::editedAccount() const
{
    return dynamic_cast<ZVAccount*>(account());
}

void ZVAccountController::setAccount(ZVAbstractAccount* account)
{
    // The old account's callbacks stop before the switch; otherwise a change in that account could
    // still move the type pop-up and the pane of the new one.
    typeObservation_ = {};
    instalmentObservation_ = {};
    ZVAbstractAccountController::setAccount(account);
    // Has to follow the base call, since it subscribes to whatever account() now returns.
    observeAccount();
    if (ownersView_)
        ownersView_->setOwnerParent(editedAccount());
    rootListsAtAccount();
    // Before loadView has finished, the pop-up and the panes are not all there; loadView makes the
    // same two calls itself at its end.
    if (loaded_) {
        selectTypeOfAccount();
        updateTypeView(false);
    }
    // The filter of this pop-up leaves out the edited account. Its observer watches the library,
    // where nothing has changed, so it must be told to filter again; otherwise the new account
    // would be offered as its own main account.
    if (creditCardMainAccountButton_ && creditCardMainAccountButton_->observer())
        creditCardMainAccountButton_->observer()->makeUpdates();
}

void ZVAccountController::observeAccount()
{
    ZVAccount* account = editedAccount();
    if (!account)
        return;
    // Watching the model rather than the pop-up means that undoing a type change also moves the
    // selection and the pane back.
    typeObservation_ = account->observe(QStringLiteral("type"), [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        selectTypeOfAccount();
        updateTypeView(true);
    });
    // The delayed call below can come after the controller is gone, and by then ending the
    // observation no longer helps. The weak pointer makes that call do nothing.
    QPointer<ZVAccountController> weakThis(this);
    instalmentObservation_ = account->observe(QStringLiteral("loanAccountInfo.linkedTransactionAmount"),
                                              [weakThis](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                  // After the binding has shown the new instalment.
                                                  QTimer::singleShot(0, [weakThis] {
                                                      if (weakThis)
                                                          weakThis->updateLoanLinkedTransactionAmount();
                                                  });
                                              });
}

// Points the three lists at the edited account, or at nothing when the node is not one. A list
// whose data source has no observer yet is skipped, which is why the pane builders call this again
// after asking for the list views.
void ZVAccountController::rootListsAtAccount()
{
    for (QBSingleDataSourceSectionsController* list : {checkbooksController_.get(), cardsController_.get(), interestRatesController_.get()})
        if (list->dataSource() && list->dataSource()->observer())
            list->dataSource()->observer()->setObservedObject(editedAccount());
}

// The lists take the manager itself, while the pop-up observers take the library found through it.
// Before loadView there are no such observers; those made later look up the library on their own.
void ZVAccountController::setDatabaseManager(QBDatabaseManager* manager)
{
    ZVAbstractAccountController::setDatabaseManager(manager);
    for (QBSingleDataSourceSectionsController* list : {checkbooksController_.get(), cardsController_.get(), interestRatesController_.get()})
        list->setDatabaseManager(manager);
    ZVLibrary* library = ZVLibrary::libraryOf(manager);
    for (QBObserver* observer : std::as_const(accountObservers_) + categoryObservers_)
        observer->setObservedObject(library);
}

// Makes a pop-up of the library's accounts that pass the filter, with an entry for none. The
// filter is kept and runs again on later updates, so what it captures must live as long as the
// observer.
QBObserverPopUpButton* ZVAccountController::makeAccountsButton(QWidget* parent, std::function<bool(const QBRuntimeObject*)> filter)
{
    auto observer = std::make_unique<QBObserver>(QStringLiteral("accounts"), QStringLiteral("accounts"), QStringLiteral("isLeaf"));
    observer->setUpdateKeyPaths({QStringLiteral("checkingAccountInfo")});
    observer->setFilterPredicate(QBObserverFilter(std::move(filter)));
    observer->setObservedObject(ZVLibrary::libraryOf(databaseManager()));
    auto* button = new QBObserverPopUpButton(false, parent);
    button->setTitleKeyPath(QStringLiteral("name"));
    button->setNullPlaceholder(QBLocalizedString(QStringLiteral("None")));
    button->setObserver(observer.get());
    // The plain pointer is noted before the unique_ptr is moved away. The observer itself stays at
    // the same address when observers_ grows, so the button and this list keep valid pointers.
    accountObservers_.append(observer.get());
    observers_.push_back(std::move(observer));
    return button;
}

// Works as the accounts pop-up does, but without a filter and with groups open to selection. Its
// observer goes into its own list, and setDatabaseManager moves both lists to a new library.
QBObserverPopUpButton* ZVAccountController::makeCategoriesButton(QWidget* parent)
{
    auto observer = std::make_unique<QBObserver>(QStringLiteral("categories"), QStringLiteral("categories"), QStringLiteral("leaf"));
    observer->setObservedObject(ZVLibrary::libraryOf(databaseManager()));
    auto* button = new QBObserverPopUpButton(false, parent);
    button->setTitleKeyPath(QStringLiteral("name"));
    button->setNullPlaceholder(QBLocalizedString(QStringLiteral("None")));
    button->setCanSelectGroups(true);
    button->setObserver(observer.get());
    categoryObservers_.append(observer.get());
    observers_.push_back(std::move(observer));
    return button;
}

void ZVAccountController::loadView()
{
    // The base creates the form and the currency button that the rows below are placed by, so it
    // has to run first.
    ZVAbstractAccountController::loadView();
    QWidget* root = view();
    QFormLayout* form = this->form();

    // The initial balance sits between the currency and the warning balance.
    initialBalanceLabel_ = new QLabel(QBLocalizedString(QStringLiteral("InitialBalance")), root);
    initialBalanceField_ = new QBCurrencyField(root);
    int currencyRow = -1;
    QFormLayout::ItemRole role;
    // The row is looked up instead of assumed: with the currency in row 2, the initial balance
    // goes into row 3 and the warning balance moves down to 4. If the button were not in the form,
    // the row would be -1 and the field would go to the top.
    form->getWidgetPosition(currencyButton(), &currencyRow, &role);
    form->insertRow(currencyRow + 1, initialBalanceLabel_, initialBalanceField_);
    // Only the enabled state and the currency are tied to the account, not the value: the amount
    // waits in the field until windowWillClose reads it.
    bindEnabled(initialBalanceField_);
    bindCurrency(initialBalanceField_);

    numberField_ = new QBTextField(root);
    form->addRow(QBLocalizedString(QStringLiteral("AccountNumber")), numberField_);
    bind(numberField_, QStringLiteral("stringValue"), QStringLiteral("number"));
    webSiteField_ = new QBTextField(root);
    form->addRow(QBLocalizedString(QStringLiteral("WebSite")), webSiteField_);
    bind(webSiteField_, QStringLiteral("stringValue"), QStringLiteral("webSite"));

    ownersView_ = new ZVOwnersView(root);
    ownersView_->setMinimumHeight(22);
    ownersView_->resize(240, 22);
    // The controller is made on demand and asks the view for its owner parent at that moment, so
    // it gets the account set last and not the one present when the form was built.
    ownersView_->setCreateAccessoryControllerBlock([](QBPartsView* view) -> std::unique_ptr<QBViewController> {
        auto controller = std::make_unique<ZVOwnersController>();
        if (auto* owners = dynamic_cast<ZVOwnersView*>(view))
            controller->setOwnerParent(owners->ownerParent());
        return controller;
    });
    ownersView_->setOwnerParent(editedAccount());
    form->addRow(QBLocalizedString(QStringLiteral("Owners")), ownersView_);
    bindEnabled(ownersView_);

    auto* included = new QCheckBox(QBLocalizedString(QStringLiteral("IncludedInTotal")), root);
    includedInTotalButton_ = included;
    form->addRow(QString(), included);
    bind(included, QStringLiteral("checked"), QStringLiteral("includedInTotal"));

    typeButton_ = new QComboBox(root);
    // Items are added in the order of accountTypes(), on which the index conversions in
    // selectTypeOfAccount and typeChosen depend.
    for (const ZVAccountType* type : accountTypes())
        typeButton_->addItem(QIcon(QPixmap::fromImage(type->icon())), QBLocalizedString(type->name()));
    // activated comes from the user's choice only, not from setCurrentIndex. Showing the account's
    // type in the pop-up therefore doesn't lead back into typeChosen.
    connect(typeButton_, &QComboBox::activated, this, &ZVAccountController::typeChosen);
    form->addRow(QBLocalizedString(QStringLiteral("AccountType")), typeButton_);
    bindEnabled(typeButton_);

    // The bank list: a chosen bank gives the account its logo and web site. No parameters:
    // every institution, with OFX settings or not.
    auto* search = new ZVFactorySettingsSearchField(root);
    // The block is stored in the field, so it holds the controller weakly.
    QPointer<ZVAccountController> self(this);
    search->setSelectBlock([self](ZVFactorySettingsSearchField*, ZVFinancialInstitution* institution) {
        if (self)
            self->financialInstitutionChosen(institution);
    });
    searchField_ = search;
    form->insertRow(0, searchField_);

    typeView_ = new QBAccessoryView(root);
    form->addRow(typeView_);

    buildCheckingView();
    buildCreditCardView();
    buildSavingsView();
    buildLoanView();
    // Set once all panes exist and before the first selection; from here on, setAccount refreshes
    // the type and the pane itself.
    loaded_ = true;
    // An account set before the view was loaded has not been shown yet, so its type and pane are
    // applied now, without animation.
    selectTypeOfAccount();
    updateTypeView(false);
    root->resize(480, 520);
}

void ZVAccountController::buildCheckingView()
{
    checkingView_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(checkingView_.get());
    for (QBSingleDataSourceSectionsController* list : {checkbooksController_.get(), cardsController_.get()}) {
        // The manager is handed over before view() so that the list's view is built with it in
        // place.
        list->setDatabaseManager(databaseManager());
        QWidget* listView = list->view();
        listView->setMinimumHeight(80);
        layout->addWidget(new QLabel(QBLocalizedString(list->dataSource()->name()), checkingView_.get()));
        layout->addWidget(listView);
    }
    // Asking for the views may have given the data sources their observers, so the account is set
    // on them now.
    rootListsAtAccount();
}

void ZVAccountController::buildCreditCardView()
{
    creditCardView_ = std::make_unique<QWidget>();
    QWidget* pane = creditCardView_.get();
    QFormLayout* form = makePaneForm(pane);
    // The fields of the repeating transfer name the transfer as their enabled key path: they stay
    // off until the card has one, because there would be no object to write to.
    const QString transfer = QStringLiteral("creditCardAccountInfo.transfer");
    const QString linked = QStringLiteral("creditCardAccountInfo.linkedTransaction");
    creditCardNumberField_ = new QBTextField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("CardNumber")), creditCardNumberField_);
    bind(creditCardNumberField_, QStringLiteral("stringValue"), QStringLiteral("creditCardAccountInfo.number"));
    // account() is read each time the filter runs, not once when the pop-up is made. This lets
    // setAccount correct the list by asking for an update.
    creditCardMainAccountButton_ = makeAccountsButton(pane, [this](const QBRuntimeObject* object) {
        return dynamic_cast<const ZVAccount*>(object) && object != account();
    });
    form->addRow(QBLocalizedString(QStringLiteral("MainAccount")), creditCardMainAccountButton_);
    bind(creditCardMainAccountButton_, QStringLiteral("selectedRepresentedObject"), QStringLiteral("creditCardAccountInfo.linkedAccount"));
    creditCardTransferFrequencyField_ = new QBDurationField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Frequency")), creditCardTransferFrequencyField_);
    bind(creditCardTransferFrequencyField_, QStringLiteral("objectValue"), transfer + QStringLiteral(".frequency"), transfer);
    creditCardTransferDateField_ = new QBDateField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Date")), creditCardTransferDateField_);
    bind(creditCardTransferDateField_, QStringLiteral("objectValue"), transfer + QStringLiteral(".date"), transfer);
    creditCardTransferValueDateField_ = new QBDateField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("ValueDate")), creditCardTransferValueDateField_);
    bind(creditCardTransferValueDateField_, QStringLiteral("objectValue"), transfer + QStringLiteral(".valueDate"), transfer);
    creditCardLinkedTransactionNameField_ = new QBTextField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Name")), creditCardLinkedTransactionNameField_);
    bind(creditCardLinkedTransactionNameField_, QStringLiteral("stringValue"), linked + QStringLiteral(".name"), linked);
}

// As in the card pane, the fields depend on a schedule, here the interest, and are off while there
// is none. The rates list doesn't: it hangs on the account itself.
void ZVAccountController::buildSavingsView()
{
    savingsView_ = std::make_unique<QWidget>();
    QWidget* pane = savingsView_.get();
    QFormLayout* form = makePaneForm(pane);
    const QString interest = QStringLiteral("savingsAccountInfo.interest");
    savingsInterestFrequencyField_ = new QBDurationField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Frequency")), savingsInterestFrequencyField_);
    bind(savingsInterestFrequencyField_, QStringLiteral("objectValue"), interest + QStringLiteral(".frequency"), interest);
    savingsInterestDateField_ = new QBDateField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Date")), savingsInterestDateField_);
    bind(savingsInterestDateField_, QStringLiteral("objectValue"), interest + QStringLiteral(".date"), interest);
    savingsInterestCategoryButton_ = makeCategoriesButton(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Category")), savingsInterestCategoryButton_);
    bind(savingsInterestCategoryButton_, QStringLiteral("selectedRepresentedObject"), interest + QStringLiteral(".category"), interest);
    interestRatesController_->setDatabaseManager(databaseManager());
    QWidget* rates = interestRatesController_->view();
    rates->setMinimumHeight(80);
    form->addRow(QBLocalizedString(QStringLiteral("InterestRates")), rates);
    // The rates list has had its view made just now, so it is pointed at the account here.
    rootListsAtAccount();
}

void ZVAccountController::buildLoanView()
{
    loanView_ = std::make_unique<QWidget>();
    QWidget* pane = loanView_.get();
    QFormLayout* form = makePaneForm(pane);
    // The first shown row sits 20 points below the top; the rate 8 below the amount.
    form->setContentsMargins(0, LoanRateTopWithoutAmount, 0, 0);
    form->setVerticalSpacing(LoanRateBelowAmount);
    const QString info = QStringLiteral("loanAccountInfo");
    const QString transfer = QStringLiteral("loanAccountInfo.transfer");
    const QString linked = QStringLiteral("loanAccountInfo.linkedTransaction");

    loanAmountLabel_ = new QLabel(QBLocalizedString(QStringLiteral("LoanAmount")), pane);
    loanAmountField_ = new QBCurrencyField(pane);
    form->addRow(loanAmountLabel_, loanAmountField_);
    // Like the initial balance, the loan amount has a currency but no value binding. It stays in
    // the field until the sheet closes.
    bindCurrency(loanAmountField_);
    QPointer<ZVAccountController> weakThis(this);
    // Each change of the amount recomputes the instalment shown below, so the user sees the effect
    // before anything is stored.
    loanAmountField_->setBlock([weakThis](QBTextField*, const QString&, const QVariant&) {
        if (weakThis)
            weakThis->updateLoanLinkedTransactionAmount();
    });
    loanRateField_ = new QBTextField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Rate")), loanRateField_);
    bind(loanRateField_, QStringLiteral("objectValue"), info + QStringLiteral(".rate"));
    // Only checking and savings accounts can pay a loan. That also keeps the loan account itself
    // out of the list, so this filter needs no look at account().
    loanMainAccountButton_ = makeAccountsButton(pane, [](const QBRuntimeObject* object) {
        auto* account = dynamic_cast<const ZVAccount*>(object);
        return account && (account->type() == ZVAccountType::checkingAccount() || account->type() == ZVAccountType::savingsAccount());
    });
    form->addRow(QBLocalizedString(QStringLiteral("MainAccount")), loanMainAccountButton_);
    bind(loanMainAccountButton_, QStringLiteral("selectedRepresentedObject"), info + QStringLiteral(".linkedAccount"));
    loanTransferFrequencyField_ = new QBDurationField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Frequency")), loanTransferFrequencyField_);
    bind(loanTransferFrequencyField_, QStringLiteral("objectValue"), transfer + QStringLiteral(".frequency"), transfer);
    loanTransferDateField_ = new QBDateField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Date")), loanTransferDateField_);
    bind(loanTransferDateField_, QStringLiteral("objectValue"), transfer + QStringLiteral(".date"), transfer);
    loanTransferNumberOfOccurrencesField_ = new QBTextField(pane);
    loanOccurrencesNote_ = new QLabel(pane);
    // Stays hidden until an edit of the instalment is refused a repayment; instalmentEdited sets
    // both its text and its visibility.
    loanOccurrencesNote_->hide();
    auto* occurrences = new QHBoxLayout;
    occurrences->addWidget(loanTransferNumberOfOccurrencesField_);
    occurrences->addWidget(loanOccurrencesNote_);
    form->addRow(QBLocalizedString(QStringLiteral("LoanRepayments")), occurrences);
    bind(loanTransferNumberOfOccurrencesField_, QStringLiteral("objectValue"), transfer + QStringLiteral(".numberOfOccurrences"), transfer);
    loanLinkedTransactionAmountField_ = new QBCurrencyField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Instalment")), loanLinkedTransactionAmountField_);
    bind(loanLinkedTransactionAmountField_, QStringLiteral("objectValue"), info + QStringLiteral(".linkedTransactionAmount"), linked);
    // Typed instalments go through instalmentEdited instead of straight into the key path, since
    // the model's answer has to be shown. This must come after bind, which creates the binder
    // looked up here.
    if (QBPropertyBinder* binder = QB::propertyBinder(loanLinkedTransactionAmountField_, QStringLiteral("objectValue")))
        binder->setUpdateObservedObjectBlock([weakThis](QBRuntimeObject*, const QString&, const QVariant& value) {
            if (weakThis)
                weakThis->instalmentEdited(value);
        });
    bindCurrency(loanLinkedTransactionAmountField_);
    loanCapitalSplitCategoryButton_ = makeCategoriesButton(pane);
    form->addRow(QBLocalizedString(QStringLiteral("CapitalCategory")), loanCapitalSplitCategoryButton_);
    // Each split enables its own controls, so a loan with a capital split but no insurance split
    // has the first category on and the insurance fields off.
    bind(loanCapitalSplitCategoryButton_, QStringLiteral("selectedRepresentedObject"), info + QStringLiteral(".capitalSplit.category"),
         info + QStringLiteral(".capitalSplit"));
    loanInterestSplitCategoryButton_ = makeCategoriesButton(pane);
    form->addRow(QBLocalizedString(QStringLiteral("InterestCategory")), loanInterestSplitCategoryButton_);
    bind(loanInterestSplitCategoryButton_, QStringLiteral("selectedRepresentedObject"), info + QStringLiteral(".interestSplit.category"),
         info + QStringLiteral(".interestSplit"));
    loanInsuranceSplitAmountField_ = new QBCurrencyField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Insurance")), loanInsuranceSplitAmountField_);
    bind(loanInsuranceSplitAmountField_, QStringLiteral("objectValue"), info + QStringLiteral(".insuranceSplit.amount"),
         info + QStringLiteral(".insuranceSplit"));
    bindCurrency(loanInsuranceSplitAmountField_);
    loanInsuranceSplitCategoryButton_ = makeCategoriesButton(pane);
    form->addRow(QBLocalizedString(QStringLiteral("InsuranceCategory")), loanInsuranceSplitCategoryButton_);
    bind(loanInsuranceSplitCategoryButton_, QStringLiteral("selectedRepresentedObject"), info + QStringLiteral(".insuranceSplit.category"),
         info + QStringLiteral(".insuranceSplit"));
    loanLinkedTransactionProjectField_ = new QBTextField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Project")), loanLinkedTransactionProjectField_);
    bind(loanLinkedTransactionProjectField_, QStringLiteral("stringValue"), linked + QStringLiteral(".project"), linked);
    loanLinkedTransactionNameField_ = new QBTextField(pane);
    form->addRow(QBLocalizedString(QStringLiteral("Name")), loanLinkedTransactionNameField_);
    bind(loanLinkedTransactionNameField_, QStringLiteral("stringValue"), linked + QStringLiteral(".name"), linked);
}

void ZVAccountController::selectTypeOfAccount()
{
    ZVAccount* account = editedAccount();
    // A type that is not in the list gives index -1, which leaves the pop-up with no selection.
    if (typeButton_ && account)
        typeButton_->setCurrentIndex(int(accountTypes().indexOf(account->type())));
}

void ZVAccountController::typeChosen(int index)
{
    ZVAccount* account = editedAccount();
    const QList<const ZVAccountType*> types = accountTypes();
    // Choosing the current type again changes nothing and so leaves no undo step. A real change
    // needs no refresh here, because the type observation updates the pop-up and the pane.
    if (account && index >= 0 && index < types.size() && account->type() != types.at(index))
        account->setType(types.at(index));
}

// Gives the transactions that did not come from the account's own card transfer, interest or loan
// schedule. With five transactions, three of them generated by the interest schedule, two remain;
// with only those three the result is empty, and the opening amount can still be entered.
QSet<ZVTransaction*> ZVAccountController::ownTransactions(ZVAccount* account)
{
    if (!account)
        return {};
    // A local set, so removing from it leaves the account's transactions untouched.
    QSet<ZVTransaction*> own = account->transactions();
    if (ZVCreditCardAccountInfo* card = account->creditCardAccountInfo())
        removeGenerated(own, card->transfer());
    if (ZVSavingsAccountInfo* savings = account->savingsAccountInfo())
        removeGenerated(own, savings->interest());
    if (ZVLoanAccountInfo* loan = account->loanAccountInfo())
        removeGenerated(own, loan->transfer());
    return own;
}

void ZVAccountController::updateTypeView(bool animated)
{
    ZVAccount* account = editedAccount();
    const bool hasOwnTransactions = !ownTransactions(account).isEmpty();
    const ZVAccountType* type = account ? account->type() : nullptr;
    // An opening amount makes sense only while the account has no transactions of its own. A loan
    // never shows the initial balance, as its pane has the loan amount instead: a new loan hides
    // the first and shows the second, and a new savings account shows the first.
    setInitialBalanceHidden(hasOwnTransactions || type == ZVAccountType::loanAccount());
    setLoanAmountHidden(hasOwnTransactions);
    // The two flags above are already recorded at this point, so they are right even when there is
    // no accessory view to fill.
    if (!typeView_)
        return;
    QWidget* pane = nullptr;
    if (type == ZVAccountType::checkingAccount())
        pane = checkingView_.get();
    else if (type == ZVAccountType::creditCardAccount())
        pane = creditCardView_.get();
    else if (type == ZVAccountType::savingsAccount())
        pane = savingsView_.get();
    else if (type == ZVAccountType::loanAccount())
        pane = loanView_.get();
    // Cash, assets and investment accounts have no pane, nor does a node that is not an account;
    // null then empties the accessory view.
    typeView_->setContentView(pane, animated);
}

void ZVAccountController::setInitialBalanceHidden(bool hidden)
{
    // The flag is kept beside the row's state because windowWillClose and
    // warningBalanceFieldAnchor decide by it.
    initialBalanceHidden_ = hidden;
    // The row goes away whole: the warning balance then sits below the currency
    // button at the distance it kept below the initial balance.
    if (form() && initialBalanceField_)
        form()->setRowVisible(initialBalanceField_, !hidden);
}

void ZVAccountController::setLoanAmountHidden(bool hidden)
{
    // Recorded before the check for the pane, since updateLoanLinkedTransactionAmount and
    // windowWillClose read the flag and not the row.
    loanAmountHidden_ = hidden;
    if (!loanView_)
        return;
    if (auto* form = qobject_cast<QFormLayout*>(loanView_->layout()))
        form->setRowVisible(loanAmountField_, !hidden);
}

// The warning balance follows the nearest visible field above it: the initial balance, or the
// currency button when that row is hidden.
QWidget* ZVAccountController::warningBalanceFieldAnchor() const
{
    return initialBalanceHidden_ ? static_cast<QWidget*>(currencyButton()) : static_cast<QWidget*>(initialBalanceField_);
}

// The panes stay owned by the controller, and an entry is null until loadView has built it.
QList<QWidget*> ZVAccountController::accessoryContentViews() const
{
    return {checkingView_.get(), creditCardView_.get(), savingsView_.get(), loanView_.get()};
}

// Shows the instalment computed from the loan amount while the user has not fixed one. It runs
// when the amount is edited and, delayed, when the model's instalment changes.
void ZVAccountController::updateLoanLinkedTransactionAmount()
{
    ZVAccount* account = editedAccount();
    ZVLoanAccountInfo* loan = account ? account->loanAccountInfo() : nullptr;
    // With the amount row hidden there is no entered amount to compute from, so the field keeps
    // what its binding shows.
    if (!loan || !loanAmountField_ || !loanLinkedTransactionAmountField_ || loanAmountHidden_)
        return;
    // Not-a-number stands for no stored instalment. Any stored number was chosen by the user and
    // must not be covered by a computed one.
    if (!loan->rawLinkedTransactionAmount().isNaN())
        return;
    const QBDecimal balance = loanAmountField_->objectValue().value<QBDecimal>();
    if (balance.isNaN())
        return;
    // Shown only: the stored instalment stays none until the user types one.
    loanLinkedTransactionAmountField_->setObjectValue(QVariant::fromValue(loan->linkedTransactionAmountForBalance(balance)));
}

// Stores an instalment typed by the user and shows whether the loan can be repaid with it. It is
// called by the binder in place of the binder's own write.
void ZVAccountController::instalmentEdited(const QVariant& value)
{
    ZVAccount* account = editedAccount();
    ZVLoanAccountInfo* loan = account ? account->loanAccountInfo() : nullptr;
    if (!loan)
        return;
    // An unreadable amount keeps the stored one; none returns to the computed instalment.
    QBDecimal amount = QBDecimal::notANumber();
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        amount = value.value<QBDecimal>();
    else if (value.isValid() && !value.isNull())
        return;
    // The result tells whether the amount ever pays the loan off. The note is updated on both
    // outcomes, so it disappears with the next amount that does.
    const bool repays = loan->setLinkedTransactionAmount(amount);
    // The model keeps the count it had: say so beside it rather than silently.
    loanOccurrencesNote_->setText(repays ? QString() : QBLocalizedString(QStringLiteral("InstalmentNeverRepays")));
    loanOccurrencesNote_->setVisible(!repays);
}

void ZVAccountController::financialInstitutionChosen(const ZVFinancialInstitution* institution)
{
    ZVAccount* account = editedAccount();
    if (!account || !institution)
        return;
    QBUndoManager* undo = account->databaseManager() ? account->databaseManager()->undoManager() : nullptr;
    // One choice can set several values, such as the logo and the web site; the group lets a
    // single undo take them all back. The name is given before the group closes so that it belongs
    // to this step. An account without a manager is changed without a group.
    if (undo)
        undo->beginUndoGrouping();
    account->setValuesFromFinancialInstitution(institution);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ChooseBank")));
        undo->endUndoGrouping();
    }
}

void ZVAccountController::didBeginEditing()
{
    // The search text is only a means of choosing a bank and not a value of the account, so each
    // editing session starts with it empty.
    if (searchField_)
        searchField_->setText(QString());
}

// Creates the opening transaction from the one amount field that applies, whichever way the sheet
// ended. The hidden flags guard against a second opening: an account that already has transactions
// of its own has both rows hidden, so nothing is created.
void ZVAccountController::windowWillClose()
{
    ZVAccount* account = editedAccount();
    if (!account)
        return;
    // The type decides which field counts. For a loan of 10,000 the amount is read from the loan
    // pane, and text left in the initial balance field from an earlier type is ignored.
    if (account->type() == ZVAccountType::loanAccount()) {
        if (!loanAmountHidden_ && loanAmountField_)
            createInitialBalanceTransaction(account, loanAmountField_->objectValue());
    } else if (!initialBalanceHidden_ && initialBalanceField_) {
        createInitialBalanceTransaction(account, initialBalanceField_->objectValue());
    }
}

// Returns the transaction made by the account, or null when there is no account or no decimal to
// use.
ZVTransaction* ZVAccountController::createInitialBalanceTransaction(ZVAccount* account, const QVariant& value)
{
    // An unreadable or empty field opens nothing, as a zero amount does.
    if (!account || value.metaType() != QMetaType::fromType<QBDecimal>())
        return nullptr;
    // The type was checked above, so value() hands back the stored decimal without any conversion.
    return account->createInitialBalanceTransactionWithAmount(value.value<QBDecimal>());
}
