#include "transactions/ZVConditionTemplateSlots.h"

#include <QHash>

#include <vector>

#include "rules/QBTemplate.h"

namespace {

// Made on first use: the features' initialisers may run before this file's.
QHash<QString, ZVConditionTemplateSlots::Maker>& makers()
{
    static QHash<QString, ZVConditionTemplateSlots::Maker> added;
    return added;
}

// Templates are made once for the process and never released.
std::vector<std::unique_ptr<QBTemplate>>& made()
{
    static std::vector<std::unique_ptr<QBTemplate>> storage;
    return storage;
}

} // namespace

void ZVConditionTemplateSlots::add(const QString& keyPath, Maker maker)
{
    makers().insert(keyPath, std::move(maker));
}

QBTemplate* ZVConditionTemplateSlots::templateFor(const QString& keyPath)
{
    const auto found = makers().constFind(keyPath);
    if (found == makers().constEnd() || !*found)
        return nullptr;
    std::unique_ptr<QBTemplate> item = (*found)(keyPath);
    if (!item)
        return nullptr;
    made().push_back(std::move(item));
    return made().back().get();
}
