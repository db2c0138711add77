#pragma once

#include "shell/ZVAbstractAccountController.h"

#include "shell/ZVOwnersView.h"

#include "controls/QBDateField.h"
#include "controls/QBDurationField.h"
#include "platform/QBDecimal.h"
#include "window/QBAccessoryView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

class QBSingleDataSourceSectionsController;
class ZVAccount;
class ZVFinancialInstitution;
class ZVTransaction;

// The sheet that edits a bank account: the common fields, the account's own
// fields, and the pane of its type (checking, credit card, savings or loan).
// The initial balance and the loan amount are the only unbound values: closing
// the sheet, whichever way, turns the one shown into the opening transaction.
class ZVAccountController : public ZVAbstractAccountController {
    Q_OBJECT
public:
    // The loan rate's distance to the pane's top without the loan amount, and to
    // the loan amount when it is shown.
    static constexpr int LoanRateTopWithoutAmount = 20;
    static constexpr int LoanRateBelowAmount = 8;

    explicit ZVAccountController(QObject* parent = nullptr);
    ~ZVAccountController() override;

    ZVAccount* editedAccount() const;
    // Also when the same account is set again: the observations and the pane follow.
    void setAccount(ZVAbstractAccount* account) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;

    // Shows the pane of the type and decides whether the initial balance and the
    // loan amount show: only without transactions of the account's own (those
    // its card transfer, savings interest and loan repayment schedules generated
    // do not count); never an initial balance for a loan.
    void updateTypeView(bool animated);
    // Shows, without storing it, the instalment for the typed loan amount while
    // the loan has no stored instalment and the loan amount shows.
    void updateLoanLinkedTransactionAmount();
    bool initialBalanceHidden() const { return initialBalanceHidden_; }
    void setInitialBalanceHidden(bool hidden);
    bool loanAmountHidden() const { return loanAmountHidden_; }
    void setLoanAmountHidden(bool hidden);
    // The control the warning balance field sits below.
    QWidget* warningBalanceFieldAnchor() const;
    QList<QWidget*> accessoryContentViews() const override;
    void windowWillClose() override;
    // The sheet began: the bank-list search field starts empty.
    void didBeginEditing();
    // A bank chosen in the bank-list search: the account takes its icon and web site.
    void financialInstitutionChosen(const ZVFinancialInstitution* institution);

    // The account's opening transaction for a field's value; none for a
    // missing, unreadable or zero amount.
    static ZVTransaction* createInitialBalanceTransaction(ZVAccount* account, const QVariant& amount);
    // The account's transactions without those its own schedules generated.
    static QSet<ZVTransaction*> ownTransactions(ZVAccount* account);

    QLabel* initialBalanceLabel() const { return initialBalanceLabel_; }
    QBCurrencyField* initialBalanceField() const { return initialBalanceField_; }
    QBTextField* numberField() const { return numberField_; }
    QBTextField* webSiteField() const { return webSiteField_; }
    ZVOwnersView* ownersView() const { return ownersView_; }
    QComboBox* typeButton() const { return typeButton_; }
    QBAccessoryView* typeView() const { return typeView_; }
    QLineEdit* searchField() const { return searchField_; }
    QWidget* checkingView() const { return checkingView_.get(); }
    QWidget* creditCardView() const { return creditCardView_.get(); }
    QWidget* savingsView() const { return savingsView_.get(); }
    QWidget* loanView() const { return loanView_.get(); }
    QBSingleDataSourceSectionsController* checkbooksController() const { return checkbooksController_.get(); }
    QBSingleDataSourceSectionsController* cardsController() const { return cardsController_.get(); }
    QBSingleDataSourceSectionsController* interestRatesController() const { return interestRatesController_.get(); }
    QBObserverPopUpButton* creditCardMainAccountButton() const { return creditCardMainAccountButton_; }
    QBObserverPopUpButton* loanMainAccountButton() const { return loanMainAccountButton_; }
    QBObserverPopUpButton* savingsInterestCategoryButton() const { return savingsInterestCategoryButton_; }
    QBTextField* creditCardNumberField() const { return creditCardNumberField_; }
    QBDurationField* creditCardTransferFrequencyField() const { return creditCardTransferFrequencyField_; }
    QBTextField* creditCardLinkedTransactionNameField() const { return creditCardLinkedTransactionNameField_; }
    QBDateField* savingsInterestDateField() const { return savingsInterestDateField_; }
    QLabel* loanAmountLabel() const { return loanAmountLabel_; }
    QBCurrencyField* loanAmountField() const { return loanAmountField_; }
    QBTextField* loanRateField() const { return loanRateField_; }
    QBTextField* loanTransferNumberOfOccurrencesField() const { return loanTransferNumberOfOccurrencesField_; }
    QBCurrencyField* loanLinkedTransactionAmountField() const { return loanLinkedTransactionAmountField_; }
    QBObserverPopUpButton* loanCapitalSplitCategoryButton() const { return loanCapitalSplitCategoryButton_; }
    // The note beside the number of repayments when the model refused a count.
    QLabel* loanOccurrencesNote() const { return loanOccurrencesNote_; }

protected:
    void loadView() override;

private:
    void buildCheckingView();
    void buildCreditCardView();
    void buildSavingsView();
    void buildLoanView();
    QBObserverPopUpButton* makeAccountsButton(QWidget* parent, std::function<bool(const QBRuntimeObject*)> filter);
    QBObserverPopUpButton* makeCategoriesButton(QWidget* parent);
    void observeAccount();
    void typeChosen(int index);
    void selectTypeOfAccount();
    void instalmentEdited(const QVariant& value);
    void rootListsAtAccount();

    bool initialBalanceHidden_ = false;
    bool loanAmountHidden_ = false;
    bool loaded_ = false;
    QBObservation typeObservation_;
    QBObservation instalmentObservation_;
    std::vector<std::unique_ptr<QBObserver>> observers_;
    QList<QBObserver*> accountObservers_;
    QList<QBObserver*> categoryObservers_;

    QPointer<QLabel> initialBalanceLabel_;
    QPointer<QBCurrencyField> initialBalanceField_;
    QPointer<QBTextField> numberField_;
    QPointer<QBTextField> webSiteField_;
    QPointer<ZVOwnersView> ownersView_;
    QPointer<QWidget> includedInTotalButton_;
    QPointer<QComboBox> typeButton_;
    QPointer<QBAccessoryView> typeView_;
    QPointer<QLineEdit> searchField_;

    std::unique_ptr<QWidget> checkingView_;
    std::unique_ptr<QWidget> creditCardView_;
    std::unique_ptr<QWidget> savingsView_;
    std::unique_ptr<QWidget> loanView_;
    std::unique_ptr<QBSingleDataSourceSectionsController> checkbooksController_;
    std::unique_ptr<QBSingleDataSourceSectionsController> cardsController_;
    std::unique_ptr<QBSingleDataSourceSectionsController> interestRatesController_;

    QPointer<QBTextField> creditCardNumberField_;
    QPointer<QBObserverPopUpButton> creditCardMainAccountButton_;
    QPointer<QBDurationField> creditCardTransferFrequencyField_;
    QPointer<QBDateField> creditCardTransferDateField_;
    QPointer<QBDateField> creditCardTransferValueDateField_;
    QPointer<QBTextField> creditCardLinkedTransactionNameField_;
    QPointer<QBDurationField> savingsInterestFrequencyField_;
    QPointer<QBDateField> savingsInterestDateField_;
    QPointer<QBObserverPopUpButton> savingsInterestCategoryButton_;
    QPointer<QLabel> loanAmountLabel_;
    QPointer<QBCurrencyField> loanAmountField_;
    QPointer<QBTextField> loanRateField_;
    QPointer<QBObserverPopUpButton> loanMainAccountButton_;
    QPointer<QBDurationField> loanTransferFrequencyField_;
    QPointer<QBDateField> loanTransferDateField_;
    QPointer<QBTextField> loanTransferNumberOfOccurrencesField_;
    QPointer<QLabel> loanOccurrencesNote_;
    QPointer<QBCurrencyField> loanLinkedTransactionAmountField_;
    QPointer<QBObserverPopUpButton> loanCapitalSplitCategoryButton_;
    QPointer<QBObserverPopUpButton> loanInterestSplitCategoryButton_;
    QPointer<QBCurrencyField> loanInsuranceSplitAmountField_;
    QPointer<QBObserverPopUpButton> loanInsuranceSplitCategoryButton_;
    QPointer<QBTextField> loanLinkedTransactionProjectField_;
    QPointer<QBTextField> loanLinkedTransactionNameField_;
};
