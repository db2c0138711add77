#pragma once

#include "rules/QBActionTemplate.h"

class QBKeyPathActionTemplate : public QBActionTemplate {
    QB_RUNTIME_CLASS(QBKeyPathActionTemplate)
public:
    QBKeyPathActionTemplate() = default;
    QBKeyPathActionTemplate(const QString& name, const QString& keyPath) : QBActionTemplate(name), keyPath_(keyPath) {}

    // The key path of the target that the template writes.
    const QString& keyPath() const { return keyPath_; }

private:
    QString keyPath_;
};
