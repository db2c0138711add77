/*
 * Sets up an outline list over a ZVFactorySettingsDataSource, which it creates and hands to its
 * base class.
 */
#include "ZVFactorySettingsController.h"

#include "ZVFactorySettingsDataSource.h"

#include "window/QBOutlineView.h"

ZVFactorySettingsController::ZVFactorySettingsController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVFactorySettingsDataSource>());
}

ZVFactorySettingsController::~ZVFactorySettingsController() = default;

ZVFactorySettingsDataSource* ZVFactorySettingsController::factorySettingsDataSource() const
{
    // The unchecked cast relies on the constructor's choice of data source; setting one of another
    // type would break it.
    return static_cast<ZVFactorySettingsDataSource*>(dataSource());
}

void ZVFactorySettingsController::loadView()
{
    QBSingleDataSourceSectionsController::loadView();
    treeView()->setObjectName(QStringLiteral("ZVFactorySettingsList"));
    // The list takes no keyboard focus, so showing or clicking it leaves the focus where it was.
    treeView()->setFocusPolicy(Qt::NoFocus);
    dataSource()->setController(this);
}
