#pragma once

#include <QPointer>
#include <QWidget>

class QBViewController;

// A plain view that passes actions on to its view controller: a control
// inside it reaches the controller's slots without a target of its own.
class QBControlledView : public QWidget {
    Q_OBJECT
public:
    explicit QBControlledView(QWidget* parent = nullptr);

    QBViewController* viewController() const { return viewController_; }
    void setViewController(QBViewController* controller) { viewController_ = controller; }

    // The object that answers the action (a method signature such as
    // "toggleLeftView()"): the controller when it has the method, else the
    // target the controller names, else the next controlled view up.
    QObject* supplementalTargetForAction(const char* signature) const;
    // Sends the action to its target; false when nobody answers it.
    bool sendAction(const char* signature) const;

protected:
    // A controller answers through its own supplementalTargetForAction(), if it declares one.
    static bool answers(const QObject* object, const char* signature);

private:
    QPointer<QBViewController> viewController_;
};
