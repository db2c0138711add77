/*
 * Builds the rules screen as two nested splitters, with the rule list on the left and the
 * condition editor above the action editor on the right. The data source is created in the
 * constructor, because loadView takes the two editor controllers, and the models for their command
 * bars, from it. loadView first makes the widgets and bars, then registers the outline and view,
 * hands the editor containers to the data source, and loads the sections last. Selection handling,
 * row heights and edits all live in the data source; this class only wires the pieces together.
 */
#include "ZVRulesController.h"

#include "ZVListCommands.h"
#include "ZVRulesDataSource.h"

#include "editors/QBActionsController.h"
#include "editors/QBConditionsController.h"

#include "platform/QBLocalizedString.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"

#include <QSplitter>
#include <QVBoxLayout>

ZVRulesController::ZVRulesController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVRulesDataSource>());
}

// Defined here, where ZVListCommands is a complete type, because the header only forward-declares
// what its unique_ptr members delete.
ZVRulesController::~ZVRulesController() = default;

namespace {

// An editor's superview above its bar, in the editors' splitter.
QWidget* editorPane(QWidget* superview, QWidget* bar, QWidget* parent)
{
    auto* pane = new QWidget(parent);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives spare height to the editor, while the bar below keeps its preferred
    // height.
    layout->addWidget(superview, 1);
    layout->addWidget(bar);
    return pane;
}

} // namespace

ZVRulesDataSource* ZVRulesController::rulesDataSource() const
{
    // The unchecked cast relies on the constructor having installed a ZVRulesDataSource; replacing
    // it with another type would break this and loadView.
    return static_cast<ZVRulesDataSource*>(dataSource());
}

void ZVRulesController::loadView()
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* listPane = new QWidget(splitter);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new QBOutlineView(listPane);
    listLayout->addWidget(outline, 1);

    auto* editors = new QSplitter(Qt::Vertical, splitter);
    // Created without a parent; editorPane's layout reparents both into the splitter, which then
    // owns them. The members are QPointers, so they become null when the view is destroyed.
    conditionsSuperview_ = new QWidget;
    actionsSuperview_ = new QWidget;
    using Command = ZVListCommands::Command;
    QBConditionsController* conditions = rulesDataSource()->conditionsController();
    conditionsCommands_ = std::make_unique<ZVListCommands>(
        conditions, conditions->dataSource(),
        QList<Command>{{ZVListCommands::Add, QStringLiteral("NewCondition")},
                       {ZVListCommands::AddGroup, QStringLiteral("NewConditionGroup")}},
        QString());
    QBActionsController* actions = rulesDataSource()->actionsController();
    actionsCommands_ = std::make_unique<ZVListCommands>(
        actions, actions->dataSource(), QList<Command>{{ZVListCommands::Add, QStringLiteral("NewAction")}}, QString());
    editors->addWidget(editorPane(conditionsSuperview_, conditionsCommands_->barView(), editors));
    editors->addWidget(editorPane(actionsSuperview_, actionsCommands_->barView(), editors));
    splitter->addWidget(listPane);
    splitter->addWidget(editors);

    setTreeView(outline);
    setView(splitter);
    // The column must carry the NameColumn identifier: the data source finds the column by it when
    // it measures names and reacts to resizes.
    setTableColumns({std::make_shared<QBTableColumn>(ZVRulesDataSource::NameColumn, QBLocalizedString(QStringLiteral("Rules")))});
    rulesDataSource()->setEditorsSuperviews(conditionsSuperview_, actionsSuperview_);
    loadSections();
    // The controller is known once the sections load: the column observation follows it.
    rulesDataSource()->setController(this);
}
