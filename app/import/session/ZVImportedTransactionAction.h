#pragma once

#include <QColor>

#include "foundation/QBConstant.h"

// What finalization does with an imported transaction, with the colour of its
// badge in the review lists.
class ZVImportedTransactionAction : public QBConstantClass<ZVImportedTransactionAction> {
public:
    ZVImportedTransactionAction(QString name, qint64 value, QColor color = {})
        : QBConstantClass(std::move(name), value), color_(std::move(color))
    {
    }

    static QString staticClassName() { return QStringLiteral("ZVImportedTransactionAction"); }
    static void registerConstants();

    static const ZVImportedTransactionAction* noAction();
    static const ZVImportedTransactionAction* ignoreAction();
    static const ZVImportedTransactionAction* importAction();
    static const ZVImportedTransactionAction* reconcileAction();

    const QColor& color() const { return color_; }

    // The light variant of a named colour of the framework's table.
    static QColor libraryColorNamed(const QString& name);

private:
    QColor color_;
};
