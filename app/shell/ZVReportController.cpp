/*
 * Builds the form for editing a ZVReport and keeps its controls and the report in step. Changes by
 * the user go through edit with a lambda that calls the report's setter, while updateControls
 * carries the report's values back into the controls with refreshing_ set. The two conditions
 * controllers exist from construction on and get their manager and root conditions even when their
 * panes aren't shown. The report's type decides which of the later rows are visible. The grouping
 * list is a picture of the report's levels: its rows carry the levels' names, from which changes
 * are worked out.
 */
#include "ZVReportController.h"

#include "ZVListCommands.h"

#include "accounts/ZVCurrency.h"
#include "controls/QBDateField.h"
#include "controls/QBPopover.h"
#include "controls/QBDurationField.h"
#include "editors/QBConditionsController.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "reports/ZVStatisticsItem.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first is a minimum that the conditions list can grow beyond, the second a fixed height
// within which the grouping list scrolls.
constexpr int ConditionsHeight = 110;
constexpr int GroupingHeight = 90;

using K = ZVStatisticsGroupingKeyPath;


} // namespace

ZVReportController::ZVReportController(QObject* parent)
    : ZVAbstractReportController(parent)
    , transactionsConditions_(std::make_unique<QBConditionsController>())
    , splitsConditions_(std::make_unique<QBConditionsController>())
{
    transactionsConditions_->setConditionTemplates(QBConditionsController::comparisonTemplates(ZVTransaction::conditionTemplates()));
    splitsConditions_->setConditionTemplates(
        QBConditionsController::comparisonTemplates(ZVAbstractTransactionSplit::conditionTemplates()));
}

// unique_ptr members need their types to be complete where they are destroyed, as they are here.
ZVReportController::~ZVReportController() = default;

QBPopover* ZVReportController::editInlineReport(ZVReport* report, QWidget* sender)
{
    if (!report)
        return nullptr;
    auto editor = std::make_unique<ZVReportController>();
    // Has to come before the view is built, because loadView reads the setting while it adds the
    // rows.
    editor->setShowsConditions(false);
    editor->setDatabaseManager(report->databaseManager());
    editor->setReport(report);
    editor->view()->adjustSize();
    // Ownership of the editor passes to the popover, so everything that needs the editor pointer
    // comes before this.
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(editor));
    popover->showRelativeToRect(sender ? sender->rect() : QRect(), sender, QBPopover::MinYEdge, {});
    return popover;
}

ZVReport* ZVReportController::editedReport() const
{
    // Null without a report and also for a report of another class. The handlers below test for
    // this and then change nothing.
    return dynamic_cast<ZVReport*>(report());
}

QStringList ZVReportController::observedKeyPaths() const
{
    // The added paths name the report properties that this class's controls show; a control for a
    // further property needs its path here as well.
    return ZVAbstractReportController::observedKeyPaths()
           + QStringList{QStringLiteral("type"),           QStringLiteral("currency"),        QStringLiteral("groupingKeyPaths"),
                         QStringLiteral("startDate"),      QStringLiteral("period"),          QStringLiteral("usesValueDate"),
                         QStringLiteral("addTotalPeriod"), QStringLiteral("addAveragePeriod"), QStringLiteral("groupsByParent"),
                         QStringLiteral("comparisonKeyPath")};
}

void ZVReportController::setDatabaseManager(QBDatabaseManager* manager)
{
    ZVAbstractReportController::setDatabaseManager(manager);
    transactionsConditions_->setDatabaseManager(manager);
    splitsConditions_->setDatabaseManager(manager);
    // The currency list comes from the manager's library, so the controls have to be filled again.
    updateControls();
}

void ZVReportController::setReport(ZVAbstractReport* node)
{
    ZVAbstractReportController::setReport(node);
    ZVReport* report = editedReport();
    // Both condition editors get a null root when the node isn't a ZVReport, so neither keeps the
    // condition of the report before it.
    transactionsConditions_->setRootCondition(report ? report->transactionsCondition() : nullptr);
    splitsConditions_->setRootCondition(report ? report->splitsCondition() : nullptr);
}

QWidget* ZVReportController::conditionsPane(QBConditionsController* conditions, std::unique_ptr<ZVListCommands>& commands)
{
    using Command = ZVListCommands::Command;
    // The commands object is stored in the caller's member and so outlives this call, as does the
    // bar it gives to the pane.
    commands = std::make_unique<ZVListCommands>(conditions, conditions->dataSource(),
                                                QList<Command>{{ZVListCommands::Add, QStringLiteral("NewCondition")},
                                                               {ZVListCommands::AddGroup, QStringLiteral("NewConditionGroup")}},
                                                QString());
    // Made without a parent; the group box's layout in loadView takes it over.
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* list = conditions->view();
    list->setMinimumHeight(ConditionsHeight);
    layout->addWidget(list, 1);
    layout->addWidget(commands->barView());
    return pane;
}

void ZVReportController::loadView()
{
    ZVAbstractReportController::loadView();
    QWidget* root = view();
    QFormLayout* rows = form();

    typeButton_ = new QComboBox(root);
    typeButton_->setObjectName(QStringLiteral("typeButton"));
    // The description is what the user reads. The name is kept as item data, and both the handler
    // below and updateControls find the type by it.
    for (const ZVReportType* type : ZVReportType::constants())
        typeButton_->addItem(type->description(), type->name());
    rows->addRow(QBLocalizedString(QStringLiteral("ReportType")), typeButton_);
    // activated is sent for a choice by the user but not for setCurrentIndex, so updateControls
    // sets off no edit. The other combo boxes rely on this too. Choosing the type already set
    // makes no edit either.
    connect(typeButton_, &QComboBox::activated, this, [this](int index) {
        const ZVReportType* type = ZVReportType::constantWithName(typeButton_->itemData(index).toString());
        if (ZVReport* report = editedReport(); report && type && type != report->type())
            edit([report, type] { report->setType(type); });
    });

    currencyButton_ = new QComboBox(root);
    currencyButton_->setObjectName(QStringLiteral("currencyButton"));
    rows->addRow(QBLocalizedString(QStringLiteral("Currency")), currencyButton_);
    connect(currencyButton_, &QComboBox::activated, this, [this](int index) {
        ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
        ZVReport* report = editedReport();
        // The index belongs to the list from which updateControls filled the box. It is checked
        // against the library's present list, which may have become shorter since.
        if (!report || !library || index < 0 || index >= library->currencies().size())
            return;
        ZVCurrency* currency = library->currencies().at(index);
        if (currency != report->currency())
            edit([report, currency] { report->setCurrency(currency); });
    });

    // Without conditions these rows are left out and no commands objects are made.
    if (showsConditions_) {
        auto* transactions = new QGroupBox(QBLocalizedString(QStringLiteral("TransactionsCondition")), root);
        (new QVBoxLayout(transactions))->addWidget(conditionsPane(transactionsConditions_.get(), transactionsCommands_));
        rows->addRow(transactions);
        auto* splits = new QGroupBox(QBLocalizedString(QStringLiteral("SplitsCondition")), root);
        (new QVBoxLayout(splits))->addWidget(conditionsPane(splitsConditions_.get(), splitsCommands_));
        rows->addRow(splits);
    }

    // The levels, in order; dragged to reorder, − or Delete to remove, + for an unused one.
    auto* grouping = new QWidget(root);
    auto* groupingLayout = new QVBoxLayout(grouping);
    groupingLayout->setContentsMargins(0, 0, 0, 0);
    groupingView_ = new QListWidget(grouping);
    groupingView_->setObjectName(QStringLiteral("groupingKeyPathsView"));
    groupingView_->setDragDropMode(QAbstractItemView::InternalMove);
    groupingView_->setDefaultDropAction(Qt::MoveAction);
    groupingView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    groupingView_->setFixedHeight(GroupingHeight);
    groupingLayout->addWidget(groupingView_);
    // A drag reorders the list's own rows first; groupingOrderDidChange then brings the report
    // into line with them.
    connect(groupingView_->model(), &QAbstractItemModel::rowsMoved, this, [this] { groupingOrderDidChange(); });
    // Key presses in the list pass through eventFilter before the list sees them.
    groupingView_->installEventFilter(this);
    auto* groupingBar = new QHBoxLayout;
    addGroupingButton_ = new QToolButton(grouping);
    addGroupingButton_->setObjectName(QStringLiteral("addGroupingKeyPathButton"));
    addGroupingButton_->setText(QStringLiteral("+"));
    addGroupingButton_->setToolTip(QBLocalizedString(QStringLiteral("AddGroupingKeyPath")));
    addGroupingButton_->setPopupMode(QToolButton::InstantPopup);
    // The button owns the menu, which stays empty until updateAddMenu fills it.
    addGroupingButton_->setMenu(new QMenu(addGroupingButton_));
    removeGroupingButton_ = new QToolButton(grouping);
    removeGroupingButton_->setObjectName(QStringLiteral("removeGroupingKeyPathButton"));
    removeGroupingButton_->setText(QStringLiteral("\u2212"));
    connect(removeGroupingButton_, &QToolButton::clicked, this, &ZVReportController::removeSelectedGroupingKeyPaths);
    groupingBar->addWidget(addGroupingButton_);
    groupingBar->addWidget(removeGroupingButton_);
    groupingBar->addStretch(1);
    groupingLayout->addLayout(groupingBar);
    rows->addRow(QBLocalizedString(QStringLiteral("GroupingKeyPaths")), grouping);

    startDateField_ = new QBDateField(root);
    startDateField_->setObjectName(QStringLiteral("startDateField"));
    rows->addRow(QBLocalizedString(QStringLiteral("StartDate")), startDateField_);
    connect(startDateField_, &QBTextField::action, this, [this] {
        ZVReport* report = editedReport();
        // A value that isn't a date converts to an invalid QDateTime, and updateControls shows an
        // invalid start date as an empty field.
        const QDateTime date = startDateField_->objectValue().toDateTime();
        if (report && date != report->startDate())
            edit([report, date] { report->setStartDate(date); });
    });
    periodField_ = new QBDurationField(root);
    periodField_->setObjectName(QStringLiteral("periodField"));
    rows->addRow(QBLocalizedString(QStringLiteral("Period")), periodField_);
    connect(periodField_, &QBTextField::action, this, [this] {
        ZVReport* report = editedReport();
        const QVariant value = periodField_->objectValue();
        // A value that holds no duration becomes nullopt, so the report ends up without a period
        // and not with one of zero length.
        const std::optional<QBDuration> period =
            value.canConvert<QBDuration>() && value.isValid() ? std::optional<QBDuration>(value.value<QBDuration>()) : std::nullopt;
        if (report && period != report->period())
            edit([report, period] { report->setPeriod(period); });
    });

    // Makes a checkbox whose click calls the given setter through edit; the pointer to member lets
    // one handler serve all the switches. setChecked doesn't send clicked, and refreshing_ is a
    // further guard against writing back what updateControls has just set.
    const auto makeSwitch = [this, root](const QString& name, const QString& titleKey, void (ZVReport::*setter)(bool)) {
        auto* box = new QCheckBox(QBLocalizedString(titleKey), root);
        box->setObjectName(name);
        connect(box, &QCheckBox::clicked, this, [this, setter](bool on) {
            if (ZVReport* report = editedReport(); report && !refreshing_)
                edit([report, setter, on] { (report->*setter)(on); });
        });
        return box;
    };
    usesValueDateButton_ = makeSwitch(QStringLiteral("usesValueDateButton"), QStringLiteral("UsesValueDate"),
                                      &ZVReport::setUsesValueDate);
    rows->addRow(QString(), usesValueDateButton_);

    comparisonButton_ = new QComboBox(root);
    comparisonButton_->setObjectName(QStringLiteral("comparisonKeyPathButton"));
    // The title is localized, so the key path itself is kept as item data, by which updateControls
    // finds the entry.
    for (const QString& keyPath : ZVStatisticsItem::valueKeyPaths())
        comparisonButton_->addItem(QBLocalizedString(QStringLiteral("StatisticsColumn.") + keyPath), keyPath);
    comparisonLabel_ = new QLabel(QBLocalizedString(QStringLiteral("ComparisonKeyPath")), root);
    rows->addRow(comparisonLabel_, comparisonButton_);
    connect(comparisonButton_, &QComboBox::activated, this, [this](int index) {
        const QString keyPath = comparisonButton_->itemData(index).toString();
        // The choice is compared with comparisonKeyPath, whereas updateControls shows
        // comparisonValueKeyPath. Where the two differ, choosing the entry already shown still
        // makes an edit.
        if (ZVReport* report = editedReport(); report && keyPath != report->comparisonKeyPath())
            edit([report, keyPath] { report->setComparisonKeyPath(keyPath); });
    });

    addTotalButton_ = makeSwitch(QStringLiteral("addTotalPeriodButton"), QStringLiteral("AddTotalPeriod"),
                                 &ZVReport::setAddTotalPeriod);
    addAverageButton_ = makeSwitch(QStringLiteral("addAveragePeriodButton"), QStringLiteral("AddAveragePeriod"),
                                   &ZVReport::setAddAveragePeriod);
    groupsByParentButton_ = makeSwitch(QStringLiteral("groupsByParentButton"), QStringLiteral("GroupsByParent"),
                                       &ZVReport::setGroupsByParent);
    optionsLabel_ = new QLabel(QBLocalizedString(QStringLiteral("ReportOptions")), root);
    auto* options = new QWidget(root);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    // The boxes share one row, so updateViews can hide them one by one and take away the row when
    // none applies.
    for (QCheckBox* box : {addTotalButton_.data(), addAverageButton_.data(), groupsByParentButton_.data()})
        optionsLayout->addWidget(box);
    rows->addRow(optionsLabel_, options);
    root->resize(520, 640);
    // Comes last because it needs every control made above.
    updateControls();
}

bool ZVReportController::eventFilter(QObject* watched, QEvent* event)
{
    // Delete or Backspace in the levels' list removes the selected ones.
    if (watched == groupingView_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeSelectedGroupingKeyPaths();
            // The key counts as handled and doesn't reach the list, even when nothing was
            // selected.
            return true;
        }
    }
    return ZVAbstractReportController::eventFilter(watched, event);
}

QStringList ZVReportController::addableGroupingKeyPaths() const
{
    const ZVReport* report = editedReport();
    QStringList names;
    // The names come in the order of the constants, not of the report's levels. Without a report
    // every name is returned, and it is updateAddMenu that then disables the button.
    for (const ZVStatisticsGroupingKeyPath* keyPath : K::constants())
        if (!report || !report->groupingKeyPaths().contains(keyPath))
            names << keyPath->name();
    return names;
}

void ZVReportController::addGroupingKeyPath(const QString& name)
{
    ZVReport* report = editedReport();
    const ZVStatisticsGroupingKeyPath* keyPath = K::constantWithName(name);
    // An unknown name or a level already in use changes nothing, so adding can't put the same
    // level in twice.
    if (!report || !keyPath || report->groupingKeyPaths().contains(keyPath))
        return;
    // The list is copied, extended and set as a whole: with levels A and B, adding C sets A, B, C.
    // The lambda holds its own copy, so it doesn't depend on this local.
    ZVReport::GroupingKeyPaths levels = report->groupingKeyPaths();
    levels.append(keyPath);
    edit([report, levels] { report->setGroupingKeyPaths(levels); });
}

void ZVReportController::removeSelectedGroupingKeyPaths()
{
    ZVReport* report = editedReport();
    if (!report || !groupingView_)
        return;
    // The selection is turned into names, and the new list is built from the report's levels,
    // which keeps their order. With levels A, B, C and both A and C selected, the report is set to
    // B alone. Selecting all of them leaves an empty list.
    QSet<QString> removed;
    for (const QListWidgetItem* item : groupingView_->selectedItems())
        removed.insert(item->data(Qt::UserRole).toString());
    if (removed.isEmpty())
        return;
    ZVReport::GroupingKeyPaths levels;
    for (const ZVStatisticsGroupingKeyPath* keyPath : report->groupingKeyPaths())
        if (!removed.contains(keyPath->name()))
            levels.append(keyPath);
    edit([report, levels] { report->setGroupingKeyPaths(levels); });
}

void ZVReportController::groupingOrderDidChange()
{
    ZVReport* report = editedReport();
    // refreshing_ keeps a refresh of the list from being written back to the report as a new
    // order.
    if (!report || refreshing_)
        return;
    ZVReport::GroupingKeyPaths levels;
    // rowsMoved is sent after the move, so the rows already stand in their new order. Dragging C
    // to the front of A, B, C gives C, A, B here. A row whose name matches no constant is skipped.
    for (int row = 0; row < groupingView_->count(); ++row)
        if (const ZVStatisticsGroupingKeyPath* keyPath = K::constantWithName(groupingView_->item(row)->data(Qt::UserRole).toString()))
            levels.append(keyPath);
    // A drop that leaves the order as it was makes no edit.
    if (levels != report->groupingKeyPaths())
        edit([report, levels] { report->setGroupingKeyPaths(levels); });
}

void ZVReportController::updateAddMenu()
{
    QMenu* menu = addGroupingButton_->menu();
    // clear deletes the actions the menu owns, and their connections go with them, so refilling
    // doesn't leave old entries connected.
    menu->clear();
    for (const QString& name : addableGroupingKeyPaths()) {
        // The lookup's result is used without a test, because the names were taken from the
        // constants themselves.
        QAction* item = menu->addAction(K::constantWithName(name)->description());
        item->setData(name);
        connect(item, &QAction::triggered, this, [this, name] { addGroupingKeyPath(name); });
    }
    // The button is off without a report and also once every level is in use.
    addGroupingButton_->setEnabled(editedReport() && !menu->isEmpty());
}

void ZVReportController::updateControls()
{
    ZVAbstractReportController::updateControls();
    // setDatabaseManager can call this before the view is loaded. typeButton_ is tested as well
    // because the base's part of loadView runs before this class has made its controls.
    if (!isViewLoaded() || !typeButton_)
        return;
    // Tells the handlers that changes from here on aren't the user's. It is reset only at the end,
    // so an early return added in between would leave the grouping order and the switches deaf to
    // the user.
    refreshing_ = true;
    ZVReport* report = editedReport();
    // The add button is missing from this list because updateAddMenu decides on it by more than
    // the report's presence.
    for (QWidget* control : std::initializer_list<QWidget*>{typeButton_, currencyButton_, comparisonButton_, groupingView_,
                                                            removeGroupingButton_, startDateField_, periodField_,
                                                            usesValueDateButton_, addTotalButton_, addAverageButton_,
                                                            groupsByParentButton_})
        control->setEnabled(report != nullptr);
    // An index of -1 leaves the box with nothing chosen; findData also gives -1 for a name that no
    // entry holds.
    typeButton_->setCurrentIndex(report && report->type() ? typeButton_->findData(report->type()->name()) : -1);
    currencyButton_->clear();
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        for (ZVCurrency* currency : library->currencies())
            currencyButton_->addItem(currency->code());
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    // The box was filled in the order of currencies(), so the position in that list is the index
    // in the box. A currency that isn't in the list gives -1 and shows as no choice.
    currencyButton_->setCurrentIndex(report && library ? int(library->currencies().indexOf(report->currency())) : -1);
    comparisonButton_->setCurrentIndex(report ? comparisonButton_->findData(report->comparisonValueKeyPath()) : -1);
    groupingView_->clear();
    if (report)
        for (const ZVStatisticsGroupingKeyPath* keyPath : report->groupingKeyPaths()) {
            // Passing the list as parent appends the item to it. The name stored in UserRole is
            // what removing and reordering read back later.
            auto* item = new QListWidgetItem(keyPath->description(), groupingView_);
            item->setData(Qt::UserRole, keyPath->name());
        }
    // A field that has the focus may hold text the user hasn't finished, so a refresh leaves it
    // alone. The same goes for the period.
    if (!startDateField_->hasFocus())
        startDateField_->setObjectValue(report && report->startDate().isValid() ? QVariant(report->startDate()) : QVariant());
    if (!periodField_->hasFocus())
        periodField_->setObjectValue(report && report->period() ? QVariant::fromValue(*report->period()) : QVariant());
    usesValueDateButton_->setChecked(report && report->usesValueDate());
    addTotalButton_->setChecked(report && report->addTotalPeriod());
    addAverageButton_->setChecked(report && report->addAveragePeriod());
    groupsByParentButton_->setChecked(report && report->groupsByParent());
    updateAddMenu();
    updateViews();
    refreshing_ = false;
}

void ZVReportController::updateViews()
{
    // Types are compared by address, as the shared constants of ZVReportType. Without a report the
    // pointer is null.
    const ZVReportType* type = editedReport() ? editedReport()->type() : nullptr;
    const bool comparative = type == ZVReportType::comparativeReport();
    // A pie chart sets both flags and shows all the option boxes. A bar chart shows only the one
    // for grouping by parent, a splits report only total and average, and a comparative report
    // these two and the comparison row. A type that matches none of these hides all of it.
    const bool periods = type == ZVReportType::splitsReport() || comparative || type == ZVReportType::pieChart();
    const bool byParent = type == ZVReportType::pieChart() || type == ZVReportType::barChart();
    // Hiding the form's row takes the label away together with the box.
    form()->setRowVisible(comparisonButton_, comparative);
    addTotalButton_->setVisible(periods);
    addAverageButton_->setVisible(periods);
    groupsByParentButton_->setVisible(byParent);
    // The options' label goes with them; without any, their row takes no room.
    form()->setRowVisible(optionsLabel_, periods || byParent);
}
