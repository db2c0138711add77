#pragma once

#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>

#include <memory>

class ZVListCommands;
class ZVRulesDataSource;

// The rules screen: the list of rules and groups with the condition and action
// editors of the selected rule beside it.
class ZVRulesController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    explicit ZVRulesController(QObject* parent = nullptr);
    ~ZVRulesController() override;

    ZVRulesDataSource* rulesDataSource() const;
    QWidget* conditionsSuperview() const { return conditionsSuperview_; }
    QWidget* actionsSuperview() const { return actionsSuperview_; }
    // The bars under the condition and action editors of the selected rule.
    ZVListCommands* conditionsCommands() const { return conditionsCommands_.get(); }
    ZVListCommands* actionsCommands() const { return actionsCommands_.get(); }

protected:
    void loadView() override;

private:
    QPointer<QWidget> conditionsSuperview_;
    QPointer<QWidget> actionsSuperview_;
    std::unique_ptr<ZVListCommands> conditionsCommands_;
    std::unique_ptr<ZVListCommands> actionsCommands_;
};
