/*
 * Builds the form that edits the five paths of a JSON export configuration. loadView hands
 * makeTextForm a table whose rows pair a label key and a field name with a getter and a setter,
 * and installs the resulting form with setView. The lambdas capture nothing: they take the
 * configuration as an argument and cast it to the JSON writer on every call, so the rows stay
 * usable when the pane is pointed at a different object.
 */
#include "export/screens/ZVJSONExportPluginSettingsController.h"

#include "export/writers/ZVJSONExportPlugin.h"

// The second string of a row is the name pathField() is asked for, so renaming one breaks lookups
// by name. The order of the braces matters too: label key, field name, getter, setter. Typing
// "entries" into transactionsPath, for instance, ends in setTransactionsPath("entries").
void ZVJSONExportPluginSettingsController::loadView()
{
    using W = ZVJSONExportPlugin;
    // Another writer's configuration (a re-pointed pane) reads empty and takes nothing.
    setView(makeTextForm(QStringLiteral("JSONExportPlugin"), {
        {QStringLiteral("JSON_accountsPath"), QStringLiteral("accountsPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->accountsPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setAccountsPath(v); }},
        {QStringLiteral("JSON_accountNamePath"), QStringLiteral("accountNamePath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->accountNamePath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setAccountNamePath(v); }},
        {QStringLiteral("JSON_accountNumberPath"), QStringLiteral("accountNumberPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->accountNumberPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setAccountNumberPath(v); }},
        {QStringLiteral("JSON_transactionsPath"), QStringLiteral("transactionsPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->transactionsPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setTransactionsPath(v); }},
        {QStringLiteral("JSON_splitsPath"), QStringLiteral("splitsPath"),
         [](const ZVExportPlugin* o) { const auto* w = dynamic_cast<const W*>(o); return w ? w->splitsPath() : QString(); },
         [](ZVExportPlugin* o, const QString& v) { if (auto* w = dynamic_cast<W*>(o)) w->setSplitsPath(v); }},
    }));
}
