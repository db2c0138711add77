/*
 * Creates the two boolean constants on first use and looks them up by name, trying "0" and "1"
 * only after the registered names fail. The constants are never deleted, so pointers to them stay
 * valid until the process ends.
 */
#include "foundation/QBBoolean.h"

namespace {
// Initialized during static initialization, so registering needs no explicit call.
const bool registeredForArchives = QBBoolean::registerForArchives();
} // namespace

void QBBoolean::registerConstants()
{
    addConstant(falseBoolean());
    addConstant(trueBoolean());
}

const QBBoolean* QBBoolean::falseBoolean()
{
    static const QBBoolean* constant = new QBBoolean(QStringLiteral("No"), 0);
    return constant;
}

const QBBoolean* QBBoolean::trueBoolean()
{
    static const QBBoolean* constant = new QBBoolean(QStringLiteral("Yes"), 1);
    return constant;
}

const QBBoolean* QBBoolean::constantWithName(const QString& name)
{
    if (const QBBoolean* constant = QBConstantClass::constantWithName(name))
        return constant;
    if (name == QLatin1String("0"))
        return falseBoolean();
    if (name == QLatin1String("1"))
        return trueBoolean();
    return nullptr;
}
