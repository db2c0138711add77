#include "ZVTransactionController.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBCurrencyField.h"
#include "controls/QBDateField.h"
#include "controls/QBTextField.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBMasterObject.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QStringList ObservedKeys{"date", "valueDate", "name",   "payee",   "amount",  "category",
                               "status", "type",    "number", "comment", "account", "splits"};

template <class T>
QList<QBRuntimeObject*> asObjects(const QList<T*>& list)
{
    return QList<QBRuntimeObject*>(list.begin(), list.end());
}

} // namespace

ZVTransactionController::ZVTransactionController(QObject* parent) : QBViewController(parent) {}

ZVTransactionController::~ZVTransactionController()
{
    if (proxy_)
        for (const QString& key : ObservedKeys)
            proxy_->removeObserver(this, key);
}

void ZVTransactionController::setTransactions(const QList<ZVTransaction*>& transactions)
{
    QList<ZVTransaction*> live;
    for (ZVTransaction* transaction : transactions)
        if (transaction && !transaction->isDeleted())
            live << transaction;
    if (live == transactions_ && proxy_)
        return;
    if (proxy_)
        for (const QString& key : ObservedKeys)
            proxy_->removeObserver(this, key);
    transactions_ = live;
    proxy_ = std::make_unique<QBMasterObject>(asObjects(live));
    // A split added to several transactions: each gets its own copy.
    proxy_->setDuplicatesArgument(true, QStringLiteral("splits"));
    observeTransactions();
    if (isViewLoaded())
        updateFields();
}

void ZVTransactionController::observeTransactions()
{
    for (const QString& key : ObservedKeys)
        proxy_->addObserver(this, key, [this](QBMasterObject*, const QString&, void*) {
            if (!filling_)
                updateFields();
        });
}

void ZVTransactionController::setValue(const QVariant& value, const QString& key, const QString& actionName)
{
    if (!proxy_ || transactions_.isEmpty())
        return;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    proxy_->setValueForKey(value, key);
    if (undo) {
        undo->setActionName(QBLocalizedString(actionName));
        undo->endUndoGrouping();
    }
}

// Fields -------------------------------------------------------------------------------------------

bool ZVTransactionController::isMarkedInvalid(const QWidget* field)
{
    return field && field->property("zvInvalid").toBool();
}

void ZVTransactionController::markInvalid(QWidget* field, bool invalid)
{
    if (isMarkedInvalid(field) == invalid)
        return;
    field->setProperty("zvInvalid", invalid);
    field->setStyleSheet(invalid ? QStringLiteral("border: 1px solid #c01c28;") : QString());
    field->setToolTip(invalid ? QBLocalizedString(QStringLiteral("UnreadableValue")) : QString());
}

QBTextField* ZVTransactionController::addTextField(const QString& key, const QString& actionName)
{
    auto* field = new QBTextField;
    field->setObjectName(key);
    textKeys_.insert(field, key);
    field->setBlock([this, key, actionName](QBTextField*, const QString& text, const QVariant&) {
        setValue(text, key, actionName);
    });
    return field;
}

QBDateField* ZVTransactionController::addDateField(const QString& key, const QString& actionName)
{
    auto* field = new QBDateField;
    field->setObjectName(key);
    field->setBlock([this, field, key, actionName](QBTextField*, const QString&, const QVariant& value) {
        commitDate(field, key, actionName, value);
    });
    return field;
}

void ZVTransactionController::commitDate(QBDateField* field, const QString& key, const QString& actionName,
                                         const QVariant& value)
{
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid()) {
        // An unreadable date changes nothing: the field shows the old value, marked.
        markInvalid(field, true);
        showValue(field, key);
        return;
    }
    markInvalid(field, false);
    setValue(value, key, actionName);
}

void ZVTransactionController::commitAmount(const QVariant& value)
{
    if (!value.canConvert<QBDecimal>() || value.typeId() == QMetaType::QString || value.value<QBDecimal>().isNaN()) {
        markInvalid(amountField_, true);
        showValue(amountField_, QStringLiteral("amount"));
        return;
    }
    markInvalid(amountField_, false);
    if (!setAmount(value.value<QBDecimal>()))
        showValue(amountField_, QStringLiteral("amount"));
}

bool ZVTransactionController::setAmount(const QBDecimal& amount)
{
    if (transactions_.isEmpty())
        return false;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    bool accepted = false;
    for (ZVTransaction* transaction : transactions_)
        accepted = transaction->setAmount(amount) || accepted;
    if (undo) {
        // The name belongs to the event's group, which a refused edit must leave unnamed.
        if (accepted)
            undo->setActionName(QBLocalizedString(QStringLiteral("ChangeAmount")));
        undo->endUndoGrouping();
    }
    return accepted;
}

void ZVTransactionController::showValue(QBTextField* field, const QString& key)
{
    const QVariant value = proxy_ && !transactions_.isEmpty() ? proxy_->valueForKey(key) : QVariant();
    const bool mixed = transactions_.size() > 1 && !value.isValid();
    const QString placeholder = mixed ? QBLocalizedString(MultipleValuesKey) : QString();
    field->setObjectValue(value);
    if (field->editor())
        field->editor()->setPlaceholderText(placeholder);
    field->setProperty("zvPlaceholder", placeholder);
    field->setToolTip(isMarkedInvalid(field) ? field->toolTip() : placeholder);
}

void ZVTransactionController::loadView()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("ZVTransactionController"));
    auto* layout = new QVBoxLayout(pane);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    dateField_ = addDateField(QStringLiteral("date"), QStringLiteral("ChangeDate"));
    valueDateField_ = addDateField(QStringLiteral("valueDate"), QStringLiteral("ChangeValueDate"));
    nameField_ = addTextField(QStringLiteral("name"), QStringLiteral("ChangeName"));
    payeeField_ = addTextField(QStringLiteral("payee"), QStringLiteral("ChangePayee"));
    amountField_ = new QBCurrencyField;
    amountField_->setObjectName(QStringLiteral("amount"));
    amountField_->setBlock([this](QBTextField*, const QString&, const QVariant& value) { commitAmount(value); });
    typeField_ = addTextField(QStringLiteral("type"), QStringLiteral("ChangeType"));
    numberField_ = addTextField(QStringLiteral("number"), QStringLiteral("ChangeNumber"));
    commentField_ = addTextField(QStringLiteral("comment"), QStringLiteral("ChangeComment"));

    auto* categoryRow = new QHBoxLayout;
    categoryPopUp_ = new QComboBox;
    categoryPopUp_->setObjectName(QStringLiteral("category"));
    categoryButton_ = new QToolButton;
    categoryButton_->setText(QStringLiteral("\u2026"));
    categoryRow->addWidget(categoryPopUp_, 1);
    categoryRow->addWidget(categoryButton_);
    statusPopUp_ = new QComboBox;
    statusPopUp_->setObjectName(QStringLiteral("status"));
    accountPopUp_ = new QComboBox;
    accountPopUp_->setObjectName(QStringLiteral("account"));

    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Date")), dateField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.ValueDate")), valueDateField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Name")), nameField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Payee")), payeeField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Amount")), amountField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Category")), categoryRow);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Status")), statusPopUp_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Type")), typeField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Number")), numberField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Comment")), commentField_);
    form->addRow(QBLocalizedString(QStringLiteral("Columns.Transactions.Account")), accountPopUp_);

    splitsTable_ = new QTableWidget(0, 3);
    splitsTable_->setObjectName(QStringLiteral("splits"));
    splitsTable_->setHorizontalHeaderLabels({QBLocalizedString(QStringLiteral("Columns.Transactions.Category")),
                                             QBLocalizedString(QStringLiteral("Columns.Transactions.Amount")),
                                             QBLocalizedString(QStringLiteral("Columns.Transactions.Transfer"))});
    splitsTable_->horizontalHeader()->setStretchLastSection(true);
    auto* splitButtons = new QHBoxLayout;
    auto* addSplitButton = new QToolButton;
    addSplitButton->setObjectName(QStringLiteral("addSplit"));
    addSplitButton->setText(QStringLiteral("+"));
    auto* removeSplitButton = new QToolButton;
    removeSplitButton->setObjectName(QStringLiteral("removeSplit"));
    removeSplitButton->setText(QStringLiteral("\u2212"));
    splitButtons->addWidget(addSplitButton);
    splitButtons->addWidget(removeSplitButton);
    splitButtons->addStretch();
    layout->addWidget(splitsTable_, 1);
    layout->addLayout(splitButtons);

    connect(categoryButton_, &QToolButton::clicked, this, [this] { setCategory(categoryButton_); });
    connect(categoryPopUp_, &QComboBox::activated, this, [this](int index) {
        applyCategory(static_cast<ZVCategory*>(qbUnwrap(categoryPopUp_->itemData(index))));
    });
    connect(statusPopUp_, &QComboBox::activated, this, [this](int index) {
        setValue(statusPopUp_->itemData(index), QStringLiteral("status"), QStringLiteral("ChangeStatus"));
    });
    connect(accountPopUp_, &QComboBox::activated, this, &ZVTransactionController::moveToAccount);
    connect(addSplitButton, &QToolButton::clicked, this, &ZVTransactionController::addSplit);
    connect(removeSplitButton, &QToolButton::clicked, this,
            [this] { removeSplitAtRow(splitsTable_->currentRow()); });
    connect(splitsTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || item->column() != 1)
            return;
        const QBDecimal amount = QBDecimal::fromString(item->text().trimmed());
        if (amount.isNaN()) {
            fillSplits(); // an unreadable amount keeps the split's own
            return;
        }
        setSplitAmount(item->row(), amount);
    });
    setView(pane);
    updateFields();
}

void ZVTransactionController::updateFields()
{
    if (!isViewLoaded() || !nameField_)
        return;
    filling_ = true;
    const bool any = !transactions_.isEmpty();
    view()->setEnabled(any);
    for (auto it = textKeys_.cbegin(); it != textKeys_.cend(); ++it)
        showValue(it.key(), it.value());
    showValue(dateField_, QStringLiteral("date"));
    showValue(valueDateField_, QStringLiteral("valueDate"));
    const ZVAbstractAccount* account = any ? transactions_.first()->account() : nullptr;
    amountField_->setCurrency(account ? account->currency() : nullptr);
    showValue(amountField_, QStringLiteral("amount"));
    const QVariant canEdit = any ? proxy_->valueForKey(QStringLiteral("canEditAmount")) : QVariant(false);
    amountField_->setEditable(canEdit.isValid() ? canEdit.toBool() : false);
    fillCategories();
    fillStatuses();
    fillAccounts();
    fillSplits();
    filling_ = false;
}

void ZVTransactionController::fillCategories()
{
    categoryPopUp_->clear();
    categoryPopUp_->addItem(QString(), QVariant());
    if (databaseManager())
        for (ZVCategory* category : databaseManager()->objectsOfClass<ZVCategory>())
            categoryPopUp_->addItem(category->name(), qbWrap(category));
    const QVariant value = proxy_ ? proxy_->valueForKey(QStringLiteral("category")) : QVariant();
    const int index = value.isValid() ? categoryPopUp_->findData(value) : -1;
    categoryPopUp_->setCurrentIndex(index);
    categoryPopUp_->setPlaceholderText(transactions_.size() > 1 && index < 0 ? QBLocalizedString(MultipleValuesKey)
                                                                              : QString());
}

void ZVTransactionController::fillStatuses()
{
    statusPopUp_->clear();
    for (const ZVTransactionStatus* status :
         {ZVTransactionStatus::plannedStatus(), ZVTransactionStatus::createdStatus(), ZVTransactionStatus::importedStatus(),
          ZVTransactionStatus::clearedStatus(), ZVTransactionStatus::lockedStatus(),
          ZVTransactionStatus::canceledStatus()})
        statusPopUp_->addItem(QBLocalizedString(status->name()), QVariant::fromValue<const QBConstant*>(status));
    const QVariant value = proxy_ ? proxy_->valueForKey(QStringLiteral("status")) : QVariant();
    statusPopUp_->setCurrentIndex(value.isValid() ? statusPopUp_->findData(value) : -1);
}

void ZVTransactionController::fillAccounts()
{
    accountPopUp_->clear();
    if (databaseManager())
        for (ZVAccount* account : databaseManager()->objectsOfClass<ZVAccount>())
            accountPopUp_->addItem(account->name(), qbWrap(account));
    const QVariant value = proxy_ ? proxy_->valueForKey(QStringLiteral("account")) : QVariant();
    accountPopUp_->setCurrentIndex(value.isValid() ? accountPopUp_->findData(value) : -1);
}

void ZVTransactionController::fillSplits()
{
    const bool wasFilling = filling_;
    filling_ = true;
    const QList<ZVAbstractTransactionSplit*> splits =
        transactions_.size() == 1 ? transactions_.first()->splits() : QList<ZVAbstractTransactionSplit*>();
    splitsTable_->setRowCount(int(splits.size()));
    QList<ZVCategory*> categories;
    QList<ZVAccount*> accounts;
    if (databaseManager()) {
        categories = databaseManager()->objectsOfClass<ZVCategory>();
        accounts = databaseManager()->objectsOfClass<ZVAccount>();
    }
    for (int row = 0; row < splits.size(); ++row) {
        ZVAbstractTransactionSplit* split = splits.at(row);
        auto* category = new QComboBox;
        category->addItem(QString(), QVariant());
        for (ZVCategory* each : categories)
            category->addItem(each->name(), qbWrap(each));
        category->setCurrentIndex(split->category() ? category->findData(qbWrap(split->category())) : 0);
        connect(category, &QComboBox::activated, this, [this, row, category](int index) {
            setSplitCategory(row, static_cast<ZVCategory*>(qbUnwrap(category->itemData(index))));
        });
        splitsTable_->setCellWidget(row, 0, category);
        const QBDecimal amount = split->amount();
        splitsTable_->setItem(row, 1, new QTableWidgetItem(amount.isNaN() ? QString() : amount.toString()));
        auto* transfer = new QComboBox;
        transfer->addItem(QString(), QVariant());
        for (ZVAccount* each : accounts)
            if (each != transactions_.first()->account())
                transfer->addItem(each->name(), qbWrap(each));
        transfer->setCurrentIndex(split->linkedAccount() ? transfer->findData(qbWrap(split->linkedAccount())) : 0);
        connect(transfer, &QComboBox::activated, this, [this, row, transfer](int index) {
            setSplitLinkedAccount(row, dynamic_cast<ZVAbstractAccount*>(qbUnwrap(transfer->itemData(index))));
        });
        splitsTable_->setCellWidget(row, 2, transfer);
    }
    filling_ = wasFilling;
}

ZVAbstractTransactionSplit* ZVTransactionController::splitAtRow(int row) const
{
    return transactions_.size() == 1 ? transactions_.first()->splits().value(row, nullptr) : nullptr;
}

void ZVTransactionController::splitStep(const QString& actionName, const std::function<void()>& block)
{
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    block();
    if (undo) {
        undo->setActionName(QBLocalizedString(actionName));
        undo->endUndoGrouping();
    }
}

void ZVTransactionController::setSplitAmount(int row, const QBDecimal& amount)
{
    if (ZVAbstractTransactionSplit* split = splitAtRow(row); split && !amount.isNaN())
        splitStep(QStringLiteral("ChangeAmount"), [&] { split->setAmount(amount, true); });
}

void ZVTransactionController::setSplitCategory(int row, ZVCategory* category)
{
    if (ZVAbstractTransactionSplit* split = splitAtRow(row))
        splitStep(QStringLiteral("SetCategory"), [&] { split->setCategory(category); });
}

void ZVTransactionController::setSplitLinkedAccount(int row, ZVAbstractAccount* account)
{
    if (ZVAbstractTransactionSplit* split = splitAtRow(row))
        splitStep(QStringLiteral("ChangeTransfer"), [&] { split->setLinkedAccount(account); });
}

// Actions ------------------------------------------------------------------------------------------------

void ZVTransactionController::setCategory(QWidget* sender)
{
    if (transactions_.isEmpty())
        return;
    // The list's chooser, so that the shell installs one for both.
    ZVAbstractTransactionsDataSource chooserHost(QStringLiteral("TransactionController"));
    chooserHost.setDatabaseManager(databaseManager());
    ZVAbstractTransactionsDataSource::presentCategoryChooser(&chooserHost, sender,
                                                             [this](ZVCategory* category) { applyCategory(category); });
}

void ZVTransactionController::applyCategory(ZVCategory* category)
{
    setValue(qbWrap(category), QStringLiteral("category"), QStringLiteral("SetCategory"));
}

void ZVTransactionController::moveToAccount(int index)
{
    auto* account = dynamic_cast<ZVAbstractAccount*>(qbUnwrap(accountPopUp_->itemData(index)));
    if (!account || transactions_.isEmpty())
        return;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    for (ZVTransaction* transaction : transactions_) {
        if (transaction->account() == account)
            continue;
        if (ZVAbstractAccount* old = transaction->account())
            old->removeTransactions({transaction});
        account->addTransactions({transaction});
    }
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ChangeAccount")));
        undo->endUndoGrouping();
    }
}

void ZVTransactionController::addSplit()
{
    if (!proxy_ || transactions_.isEmpty() || !databaseManager())
        return;
    QBUndoManager* undo = databaseManager()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    auto* prototype = QBDatabaseObject::create<ZVTransactionSplit>(databaseManager());
    if (proxy_->valueForKey(QStringLiteral("splits")).isValid()) {
        // Alike split lists (or none): the proxy's own form gives each transaction its copy.
        proxy_->perform(QStringLiteral("addSplitsObject:"), {qbWrap(prototype)});
    } else {
        // The proxy's form would first empty lists that differ and lose their splits:
        // each transaction gets its own copy after the splits it has.
        proxy_->perform(QStringLiteral("addOwnSplit:"), {qbWrap(prototype)},
                        [](QBRuntimeObject* object, const QVariantList& arguments) {
                            auto* model = dynamic_cast<QBObject*>(qbUnwrap(arguments.value(0)));
                            auto* copy = model ? dynamic_cast<ZVAbstractTransactionSplit*>(model->duplicate()) : nullptr;
                            if (copy)
                                static_cast<ZVTransaction*>(object)->addSplits({copy});
                            return QVariant();
                        });
        prototype->deleteObject();
    }
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("AddSplit")));
        undo->endUndoGrouping();
    }
    fillSplits();
}

void ZVTransactionController::removeSplitAtRow(int row)
{
    if (transactions_.size() != 1 || row < 0)
        return;
    ZVTransaction* transaction = transactions_.first();
    ZVAbstractTransactionSplit* split = transaction->splits().value(row, nullptr);
    if (!split)
        return;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    transaction->removeSplits({split});
    split->deleteObject();
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("RemoveSplit")));
        undo->endUndoGrouping();
    }
    fillSplits();
}
