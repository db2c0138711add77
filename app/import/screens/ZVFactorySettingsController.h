#pragma once

#include "window/QBSingleDataSourceSectionsController.h"

class ZVFactorySettingsDataSource;

// The bank list's result list, shown in the search field's popover.
class ZVFactorySettingsController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    explicit ZVFactorySettingsController(QObject* parent = nullptr);
    ~ZVFactorySettingsController() override;

    ZVFactorySettingsDataSource* factorySettingsDataSource() const;

protected:
    void loadView() override;
};
