#pragma once

#include <QList>

#include "rules/QBActionTemplate.h"

// Exchanges the values of two key paths of the same group.
class QBSwapActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(QBSwapActionTemplate)
public:
    QBSwapActionTemplate() = default;
    QBSwapActionTemplate(const QString& name, const QList<QStringList>& keyPathsGroups)
        : QBActionTemplate(name), keyPathsGroups_(keyPathsGroups) {}

    const QList<QStringList>& keyPathsGroups() const { return keyPathsGroups_; }

    void updateObject(QBRuntimeObject* object) const override;
    QStringList activeKeysForObject(QBRuntimeObject* object) const override;
    void applyAction(QBAction* action, QBRuntimeObject* object, QBRuleContext& context) const override;

private:
    // The first group holding the key path, or none.
    const QStringList* groupOf(const QString& keyPath) const;

    QList<QStringList> keyPathsGroups_;
};
