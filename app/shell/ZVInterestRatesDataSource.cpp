#include "shell/ZVInterestRatesDataSource.h"

#include "foundation/QBObserver.h"
#include "platform/QBClass.h"
#include "platform/QBSortDescriptor.h"

QB_DEFINE_RUNTIME_CLASS(ZVInterestRatesDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVInterestRatesDataSource>&) {})

ZVInterestRatesDataSource::ZVInterestRatesDataSource() : QBStandardTreeNodesDataSource(QStringLiteral("InterestRates"))
{
    // Looked up by name: a document model without the class leaves the list read-only.
    setObjectsClass(QBClass::classNamed(QStringLiteral("ZVInterestRate")));
    setCanSelectMultipleNodes(true);
    setCanEdit(objectsClass() != nullptr);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("savingsAccountInfo.interestRates"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("date")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date"))});
    setObserver(std::move(observer));
}

ZVInterestRatesDataSource::~ZVInterestRatesDataSource() = default;
