#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>
#include <QToolButton>

class ZVOwnerParent;
class ZVOwnersDataSource;

// The pop-up list of a holder's owners: the list, a button with the menu of the
// persons that can be added and a remove button.
class ZVOwnersController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    explicit ZVOwnersController(QObject* parent = nullptr);
    ~ZVOwnersController() override;

    ZVOwnerParent* ownerParent() const { return ownerParent_; }
    // Takes the holder's manager, loads the view and roots the list at the holder.
    void setOwnerParent(ZVOwnerParent* parent);
    ZVOwnersDataSource* ownersDataSource() const { return ownersDataSource_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* removeButton() const { return removeButton_; }

protected:
    void loadView() override;

private:
    void updateButtons();

    ZVOwnerParent* ownerParent_ = nullptr;
    ZVOwnersDataSource* ownersDataSource_ = nullptr;
    QPointer<QToolButton> addButton_;
    QPointer<QToolButton> removeButton_;
    QBObservation canAddObservation_;
    QBObservation selectionObservation_;
};
