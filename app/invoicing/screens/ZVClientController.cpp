/*
 * Sets up the client form by pairing client properties with text keys; the address goes through
 * addLongText, the other properties through addText.
 */
#include "ZVClientController.h"

ZVClientController::ZVClientController(QObject* parent)
    : ZVInvoicingEditor(QStringLiteral("EditClientsAction"), parent)
{
}

void ZVClientController::addFields()
{
    addText(QStringLiteral("name"), QStringLiteral("ClientName"));
    addLongText(QStringLiteral("address"), QStringLiteral("ClientAddress"));
    addText(QStringLiteral("phone"), QStringLiteral("ClientPhone"));
    addText(QStringLiteral("mail"), QStringLiteral("ClientMail"));
}
