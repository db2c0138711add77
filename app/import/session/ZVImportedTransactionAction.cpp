/*
 * Makes the import actions as shared constants, numbered 0 to 3, each built on the first call of
 * its accessor and then kept, so that pointers to them can be compared. registerConstants calls
 * the accessors in number order, which also creates the constants. Two badge colours are looked up
 * in the framework's table and two are fixed here.
 */
#include "import/session/ZVImportedTransactionAction.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The framework's named colours; the drawing layers read the same table.
const QString LibraryColorsResource = QStringLiteral(":/framework/colors/colors.json");
} // namespace

void ZVImportedTransactionAction::registerConstants()
{
    addConstant(noAction());
    addConstant(ignoreAction());
    addConstant(importAction());
    addConstant(reconcileAction());
}

// Opens and parses the resource at each call; the accessors below call it only inside their static
// initialisation, so once per constant. An unreadable resource, an unknown name or a missing
// "light" text gives an invalid QColor, not an error.
QColor ZVImportedTransactionAction::libraryColorNamed(const QString& name)
{
    QFile file(LibraryColorsResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject colors = QJsonDocument::fromJson(file.readAll()).object();
    return QColor(colors.value(name).toObject().value(QStringLiteral("light")).toString());
}

const ZVImportedTransactionAction* ZVImportedTransactionAction::noAction()
{
    static const auto* constant = new ZVImportedTransactionAction(QStringLiteral("NoAction"), 0, libraryColorNamed(QStringLiteral("Debit")));
    return constant;
}

const ZVImportedTransactionAction* ZVImportedTransactionAction::ignoreAction()
{
    static const auto* constant = new ZVImportedTransactionAction(QStringLiteral("IgnoreAction"), 1, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f));
    return constant;
}

const ZVImportedTransactionAction* ZVImportedTransactionAction::importAction()
{
    static const auto* constant = new ZVImportedTransactionAction(QStringLiteral("ImportAction"), 2, libraryColorNamed(QStringLiteral("Credit")));
    return constant;
}

const ZVImportedTransactionAction* ZVImportedTransactionAction::reconcileAction()
{
    static const auto* constant = new ZVImportedTransactionAction(QStringLiteral("ReconcileAction"), 3, QColor::fromRgbF(0.52f, 0.72f, 1.0f, 1.0f));
    return constant;
}
