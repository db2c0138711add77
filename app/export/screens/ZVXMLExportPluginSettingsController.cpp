/*
 * Builds the form that edits where the XML writer puts accounts, account names and numbers,
 * transactions and splits. The whole pane is one table passed to makeTextForm: a row reads its
 * path through a getter and stores the typed text through a setter, both of which cast the generic
 * configuration to the XML writer first. The header's pathField() then finds the finished line
 * edits by the row's field name.
 */
#include "export/screens/ZVXMLExportPluginSettingsController.h"

#include "export/writers/ZVXMLExportPlugin.h"

// The field names must match those listed in the header, since pathField() looks them up as
// written. A new path needs its complete row here: label key, name, getter and setter. The cast is
// repeated in both lambdas because either can be called with an object that is no XML writer.
void ZVXMLExportPluginSettingsController::loadView()
{
    using W = ZVXMLExportPlugin;
    // Another writer's configuration (a re-pointed pane) reads empty and takes nothing.
    setView(makeTextForm(QStringLiteral("XMLExportPlugin"), {
        {QStringLiteral("XML_accountsPath"), QStringLiteral("accountsPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->accountsPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setAccountsPath(v); }},
        {QStringLiteral("XML_accountNamePath"), QStringLiteral("accountNamePath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->accountNamePath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setAccountNamePath(v); }},
        {QStringLiteral("XML_accountNumberPath"), QStringLiteral("accountNumberPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->accountNumberPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setAccountNumberPath(v); }},
        {QStringLiteral("XML_transactionsPath"), QStringLiteral("transactionsPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->transactionsPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setTransactionsPath(v); }},
        {QStringLiteral("XML_splitsPath"), QStringLiteral("splitsPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->splitsPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setSplitsPath(v); }},
    }));
}
