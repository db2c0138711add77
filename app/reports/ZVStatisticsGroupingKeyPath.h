#pragma once

#include "foundation/QBConstant.h"

// One grouping level of a report: the closed set of fifteen constants, each
// with the key path (relative to a split) whose value is a split's group.
// Registered in the order the report editor offers them; the values do not
// follow that order (Comment is 13, TransactionNumber 14). Compared by identity.
class ZVStatisticsGroupingKeyPath : public QBConstantClass<ZVStatisticsGroupingKeyPath> {
public:
    ZVStatisticsGroupingKeyPath(QString name, qint64 value, QString keyPath = {});

    static QString staticClassName() { return QStringLiteral("ZVStatisticsGroupingKeyPath"); }
    static void registerConstants();

    static const ZVStatisticsGroupingKeyPath* periodKeyPath();
    static const ZVStatisticsGroupingKeyPath* categoryKeyPath();
    static const ZVStatisticsGroupingKeyPath* ownerKeyPath();
    static const ZVStatisticsGroupingKeyPath* transactionNameKeyPath();
    static const ZVStatisticsGroupingKeyPath* transactionCommentKeyPath();
    static const ZVStatisticsGroupingKeyPath* transactionPayeeKeyPath();
    static const ZVStatisticsGroupingKeyPath* commentKeyPath();
    static const ZVStatisticsGroupingKeyPath* projectKeyPath();
    static const ZVStatisticsGroupingKeyPath* transactionTypeKeyPath();
    static const ZVStatisticsGroupingKeyPath* transactionNumberKeyPath();
    static const ZVStatisticsGroupingKeyPath* taxesCategoryKeyPath();
    static const ZVStatisticsGroupingKeyPath* taxesRateKeyPath();
    static const ZVStatisticsGroupingKeyPath* accountKeyPath();
    static const ZVStatisticsGroupingKeyPath* currencyKeyPath();
    static const ZVStatisticsGroupingKeyPath* transactionKeyPath();

    // Also reads the older names "NameKeyPath", "PayeeKeyPath" and "TypeKeyPath".
    static const ZVStatisticsGroupingKeyPath* constantWithName(const QString& name);

    // The period's "transaction." is a prefix, completed by the report's date key.
    const QString& keyPath() const { return keyPath_; }
    void setKeyPath(const QString& keyPath) { keyPath_ = keyPath; }

    // The eight constants whose groups are the split's texts.
    bool isTextKeyPath() const;

private:
    QString keyPath_;
};
