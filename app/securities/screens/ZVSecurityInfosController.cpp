/*
 * Gathers the positions of the selected accounts into one tree of rows and shows the total of
 * their investment balances above it. setAccounts is the entry: it stores the list, renews the
 * observations, then updates the label and the tree. Later changes of an account's balance or
 * positions come back through buffered calls to updateLiquidAssets or reloadData. The view is
 * built on demand, so accounts may be set before the label exists; loadView ends by filling it.
 * The setting for netted positions travels through the user defaults, which link the check box
 * here with the filter in the data source.
 */
#include "ZVSecurityInfosController.h"

#include "ZVSecuritiesGraphView.h"
#include "ZVSecurityInfoRow.h"
#include "ZVSecurityInfosDataSource.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBPopover.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVSecurityInfosGroup.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double NameColumnWidth = 220;

// Walks down the groups and appends the accounts at the ends, in depth-first order. Anything that
// is neither an account nor a group, null included, adds nothing.
void collectLeaves(ZVAbstractAccount* account, QList<ZVAccount*>& leaves)
{
    if (auto* leaf = dynamic_cast<ZVAccount*>(account)) {
        leaves << leaf;
        return;
    }
    if (auto* group = dynamic_cast<ZVAccountsGroup*>(account))
        for (ZVAbstractAccount* child : group->accounts())
            collectLeaves(child, leaves);
}

std::shared_ptr<QBTableColumn> column(const QString& identifier, const QString& titleKey, bool amount)
{
    auto made = std::make_shared<QBTableColumn>(identifier, QBLocalizedString(titleKey));
    // The data source reads this alignment again when it draws a cell, so it decides the side of
    // the drawn text too.
    if (amount)
        made->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return made;
}

} // namespace

ZVSecurityInfosController::ZVSecurityInfosController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVSecurityInfosDataSource>());
}

ZVSecurityInfosController::~ZVSecurityInfosController() = default;

ZVSecurityInfosDataSource* ZVSecurityInfosController::securityInfosDataSource() const
{
    // The static cast holds because the constructor installs this type; putting another kind of
    // data source in its place would break it.
    return static_cast<ZVSecurityInfosDataSource*>(dataSource());
}

void ZVSecurityInfosController::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    // Compares the pointers in order, so the same accounts in another order still count as a
    // change.
    if (accounts == accounts_)
        return;
    accounts_ = accounts;
    observeAccounts();
    updateLiquidAssets();
    reloadData();
}

void ZVSecurityInfosController::observeAccounts()
{
    // The handles of the former accounts go first, so that only the accounts of the current list
    // are left observed.
    observations_.clear();
    // Checked twice in each callback below: once when the change arrives, and again when the
    // buffered call runs, since the controller may be gone by then.
    QPointer<ZVSecurityInfosController> self(this);
    for (ZVAbstractAccount* account : std::as_const(accounts_)) {
        // A burst of changes over several accounts makes one call of each.
        observations_.push_back(account->observe("balance", [self](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            if (self)
                QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("updateLiquidAssets"), [self] {
                    if (self)
                        self->updateLiquidAssets();
                });
        }));
        // Kept under another name than the balance call, so a change of positions rebuilds the
        // rows and a change of balance only the label.
        observations_.push_back(
            account->observe("securityInfos", [self](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                if (self)
                    QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("reloadData"), [self] {
                        if (self)
                            self->reloadData();
                    });
            }));
    }
}

void ZVSecurityInfosController::reloadData()
{
    QList<ZVSecurityInfosGroup::Member> infos;
    // The list holds plain pointers and may still name accounts marked as deleted; their positions
    // are left out.
    for (ZVAbstractAccount* account : std::as_const(accounts_))
        if (!account->isDeleted())
            infos << account->securityInfos();
    const QList<ZVSecurityInfosGroup::Member> merged = ZVSecurityInfosGroup::mergedSecurityInfos(infos);
    // Without positions the tree is emptied, so no "Total" row stands alone.
    if (merged.isEmpty()) {
        securityInfosDataSource()->setRoot(nullptr);
        return;
    }
    securityInfosDataSource()->setRoot(
        std::make_unique<ZVSecurityInfoRow>(ZVSecurityInfosGroup::rootSecurityInfosGroup(merged)));
}

ZVCurrency* ZVSecurityInfosController::liquidAssetsCurrency() const
{
    // Starts from the first account's currency and drops to null at the first that differs. With
    // EUR, USD, EUR it is null after the second account and stays so, because EUR differs from
    // null too; the library's first currency is then used. The result is null when there is no
    // library either.
    ZVCurrency* common = accounts_.isEmpty() ? nullptr : accounts_.first()->currency();
    for (ZVAbstractAccount* account : accounts_)
        if (account->currency() != common)
            common = nullptr;
    if (common)
        return common;
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    return library ? library->firstCurrency() : nullptr;
}

QBDecimal ZVSecurityInfosController::liquidAssets(const QList<ZVAbstractAccount*>& accounts, const ZVCurrency* currency)
{
    QList<ZVAccount*> leaves;
    for (ZVAbstractAccount* account : accounts)
        collectLeaves(account, leaves);
    QBDecimal total = QBDecimal::zero();
    for (ZVAccount* leaf : std::as_const(leaves)) {
        // Only investment accounts count: with 100 in one of them and 50 in an account of another
        // type, the total is 100. Without any, it stays zero.
        if (leaf->type() != ZVAccountType::investmentAccount())
            continue;
        // Balances in other currencies are converted, never added as they stand.
        const QBDecimal balance = ZVSecuritiesGraphView::convertedValue(leaf->balance(), leaf->currency(), currency);
        total = total.decimalNumberByAdding(std::optional<QBDecimal>(balance), currency);
    }
    return total;
}

void ZVSecurityInfosController::updateLiquidAssets()
{
    // The label exists only once the view is loaded; a call before that can return, because
    // loadView calls this again at its end.
    if (!liquidAssetsLabel_)
        return;
    const ZVCurrency* currency = liquidAssetsCurrency();
    const QBDecimal total = liquidAssets(accounts_, currency);
    liquidAssetsLabel_->setText(QStringLiteral("%1 : %2").arg(QBLocalizedString(QStringLiteral("LiquidAssets")),
                                                             QBCurrencyFormatter::formatValue(total, currency)));
    const QColor color = total.isNegative() ? QColor::fromRgbF(0.86f, 0.15f, 0.10f) : QColor::fromRgbF(0.36f, 0.36f, 0.36f);
    // Changes a copy of the label's palette and sets it back, so its other colours stay as they
    // were.
    QPalette palette = liquidAssetsLabel_->palette();
    palette.setColor(QPalette::WindowText, color);
    liquidAssetsLabel_->setPalette(palette);
}

void ZVSecurityInfosController::showSettings(QWidget* sender)
{
    // Calling settingsView() also loads the view, which is why settingsView_ can be used directly
    // below.
    if (!sender || !settingsView())
        return;
    QBPopover* popover = QBPopover::popoverWithContentView(settingsView_);
    popover->showRelativeToRect(sender->rect(), sender, 1, {});
}

void ZVSecurityInfosController::loadView()
{
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    liquidAssetsLabel_ = new QLabel(root);
    liquidAssetsLabel_->setObjectName(QStringLiteral("liquidAssetsLabel"));
    top->addWidget(liquidAssetsLabel_, 1);
    auto* settingsButton = new QPushButton(QBLocalizedString(QStringLiteral("Settings")), root);
    settingsButton->setObjectName(QStringLiteral("showSettings:"));
    connect(settingsButton, &QPushButton::clicked, this, [this, settingsButton] { showSettings(settingsButton); });
    top->addWidget(settingsButton);
    layout->addLayout(top);
    auto* outline = new QBOutlineView(root);
    outline->setObjectName(QStringLiteral("ZVSecurityInfosList"));
    layout->addWidget(outline, 1);

    // The popover's content: the switch follows the default both ways.
    settingsView_ = new QWidget(root);
    settingsView_->hide();
    auto* settingsLayout = new QVBoxLayout(settingsView_);
    hideNettedPositionsButton_ = new QCheckBox(QBLocalizedString(QStringLiteral("HideNettedPositions")), settingsView_);
    hideNettedPositionsButton_->setObjectName(ZVSecurityInfosDataSource::HideNettedPositionsKey);
    settingsLayout->addWidget(hideNettedPositionsButton_);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Set before the signal is connected, so showing the stored value does not write it back to
    // the defaults.
    hideNettedPositionsButton_->setChecked(defaults->boolForKey(ZVSecurityInfosDataSource::HideNettedPositionsKey));
    // The loop with the observer below ends by itself: toggled is emitted only when the state
    // really changes, so setting the box to the value it has just written sends nothing.
    connect(hideNettedPositionsButton_, &QCheckBox::toggled, this, [defaults](bool on) {
        defaults->setBool(on, ZVSecurityInfosDataSource::HideNettedPositionsKey);
    });
    // The button is captured as a QPointer, so a notice that comes after its deletion finds null
    // and is ignored.
    const int token = defaults->addObserver(ZVSecurityInfosDataSource::HideNettedPositionsKey,
                                            [button = hideNettedPositionsButton_](const QVariant& value) {
                                                if (button)
                                                    button->setChecked(value.toBool());
                                            });
    // The observer is tied to the view and not to the controller: it is removed when the root
    // widget is destroyed.
    connect(root, &QObject::destroyed, defaults, [defaults, token] { defaults->removeObserver(token); });

    setTreeView(outline);
    setView(root);
    // The identifiers are the keys that the data source hands to ZVSecurityInfoRow::figure; one
    // that figure does not know would leave its column empty.
    setTableColumns({column(QStringLiteral("name"), QStringLiteral("SecurityName"), false),
                     column(QStringLiteral("shares"), QStringLiteral("Shares"), true),
                     column(QStringLiteral("lastQuote"), QStringLiteral("LastQuote"), true),
                     column(QStringLiteral("value"), QStringLiteral("Value"), true),
                     column(QStringLiteral("ratio"), QStringLiteral("Ratio"), true),
                     column(QStringLiteral("profit"), QStringLiteral("Profit"), true),
                     column(QStringLiteral("ROI"), QStringLiteral("ROI"), true)});
    // Names take the room securities' names need; the figures keep the header's default.
    outline->setColumnWidth(0, NameColumnWidth);
    loadSections();
    securityInfosDataSource()->setController(this);
    updateLiquidAssets();
}
