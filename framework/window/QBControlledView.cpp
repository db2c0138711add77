/*
 * Finds the object that can carry out an action named by its method signature and calls it through
 * the meta-object system. The search tries the view's controller, then a substitute named by that
 * controller, then the next controlled view among the parents, which repeats these steps.
 */
#include "window/QBControlledView.h"

#include "window/QBViewController.h"

#include <QMetaMethod>
#include <QMetaObject>

QBControlledView::QBControlledView(QWidget* parent) : QWidget(parent) {}

bool QBControlledView::answers(const QObject* object, const char* signature)
{
    // Normalizing first lets "run( int )" match "run(int)", since indexOfMethod() compares plain
    // text.
    return object && object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

QObject* QBControlledView::supplementalTargetForAction(const char* signature) const
{
    if (viewController_) {
        if (answers(viewController_, signature))
            return viewController_;
        QObject* target = nullptr;
        if (viewController_->metaObject()->indexOfMethod("supplementalTargetForAction(QByteArray)") >= 0)
            QMetaObject::invokeMethod(viewController_, "supplementalTargetForAction", Q_RETURN_ARG(QObject*, target),
                                      Q_ARG(QByteArray, QByteArray(signature)));
        if (target)
            return target;
    }
    // Plain widgets in between are stepped over.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
        if (auto* controlled = qobject_cast<QBControlledView*>(parent))
            return controlled->supplementalTargetForAction(signature);
    return nullptr;
}

bool QBControlledView::sendAction(const char* signature) const
{
    QObject* target = supplementalTargetForAction(signature);
    if (!target)
        return false;
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    const QMetaMethod method = target->metaObject()->method(target->metaObject()->indexOfMethod(normalized.constData()));
    // No arguments are passed, so a signature with parameters returns false. An index of -1 gives
    // an invalid method, which also returns false.
    return method.invoke(target, Qt::DirectConnection);
}
