#include "ZVRulesController.h"

#include "ZVRulesDataSource.h"

#include "platform/QBLocalizedString.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"

#include <QSplitter>
#include <QVBoxLayout>

ZVRulesController::ZVRulesController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVRulesDataSource>());
}

ZVRulesController::~ZVRulesController() = default;

ZVRulesDataSource* ZVRulesController::rulesDataSource() const
{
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
    conditionsSuperview_ = new QWidget(editors);
    actionsSuperview_ = new QWidget(editors);
    editors->addWidget(conditionsSuperview_);
    editors->addWidget(actionsSuperview_);
    splitter->addWidget(listPane);
    splitter->addWidget(editors);

    setTreeView(outline);
    setView(splitter);
    setTableColumns({std::make_shared<QBTableColumn>(ZVRulesDataSource::NameColumn, QBLocalizedString(QStringLiteral("Rules")))});
    rulesDataSource()->setEditorsSuperviews(conditionsSuperview_, actionsSuperview_);
    loadSections();
    // The controller is known once the sections load: the column observation follows it.
    rulesDataSource()->setController(this);
}
