#pragma once

#include "foundation/QBConstant.h"

// True and false as named constants ("No" = 0, "Yes" = 1).
class QBBoolean : public QBConstantClass<QBBoolean> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("QBBoolean"); }
    static void registerConstants();

    static const QBBoolean* falseBoolean();
    static const QBBoolean* trueBoolean();

    // Also reads the older stored names "0" and "1".
    static const QBBoolean* constantWithName(const QString& name);

protected:
    bool isFrameworkConstant() const override { return true; }
};
