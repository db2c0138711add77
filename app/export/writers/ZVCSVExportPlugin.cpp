#include "export/writers/ZVCSVExportPlugin.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "export/ZVExportTextSink.h"
#include "foundation/QBCSVWriter.h"
#include "foundation/QBCharacterSeparator.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

using C = ZVCSVExportPlugin;

QB_DEFINE_STORED_CLASS(ZVCSVExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVCSVExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field(
         {QStringLiteral("CSV_separator"), QBColumnEncoding::Constant},
         [](const C& plugin) -> const QBConstant* { return plugin.separator(); },
         [](C& plugin, const QBConstant* constant) {
             plugin.setSeparator(dynamic_cast<const QBCharacterSeparator*>(constant));
         })
        .alsoSetBy(&C::setSeparator)
        .synchronizedAs(QStringLiteral("CSVExportPlugin.separator"))
        .archivedAs(QStringLiteral("separator"));
    c.field({QStringLiteral("CSV_accountNameColumn"), QBColumnEncoding::String}, &C::accountNameColumn,
            &C::setAccountNameColumn)
        .synchronizedAs(QStringLiteral("CSVExportPlugin.accountNameColumn"))
        .archivedAs(QStringLiteral("accountNameColumn"));
    c.field({QStringLiteral("CSV_accountNumberColumn"), QBColumnEncoding::String}, &C::accountNumberColumn,
            &C::setAccountNumberColumn)
        .synchronizedAs(QStringLiteral("CSVExportPlugin.accountNumberColumn"))
        .archivedAs(QStringLiteral("accountNumberColumn"));
    c.creatable();
})

ZVCSVExportPlugin::ZVCSVExportPlugin()
    : separator_(QBCharacterSeparator::semicolonSeparator())
{
}

ZVCSVExportPlugin::~ZVCSVExportPlugin() = default;

void ZVCSVExportPlugin::awakeFromCreation()
{
    ZVExportPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    accountNameColumn_ = QBLocalizedString(QStringLiteral("Account"));
}

QList<const QBCharacterSeparator*> ZVCSVExportPlugin::availableSeparators()
{
    return {QBCharacterSeparator::commaSeparator(), QBCharacterSeparator::semicolonSeparator(),
            QBCharacterSeparator::tabSeparator()};
}

void ZVCSVExportPlugin::setSeparator(const QBCharacterSeparator* separator)
{
    setStoredValue<&C::setSeparator>(separator_, separator ? separator : QBCharacterSeparator::semicolonSeparator());
}

void ZVCSVExportPlugin::setAccountNameColumn(const QString& title)
{
    setStoredValue<&C::setAccountNameColumn>(accountNameColumn_, title);
}

void ZVCSVExportPlugin::setAccountNumberColumn(const QString& title)
{
    setStoredValue<&C::setAccountNumberColumn>(accountNumberColumn_, title);
}

bool ZVCSVExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    const QString separator = separator_ ? separator_->character() : QStringLiteral(";");
    const QStringList& fields = transactionsFields();
    QStringList splitOnly;
    for (const QString& field : splitsFields()) {
        if (!fields.contains(field))
            splitOnly.append(field);
    }
    const bool withName = !accountNameColumn_.isEmpty();
    const bool withNumber = !accountNumberColumn_.isEmpty();
    QVariantList header;
    if (withName)
        header.append(accountNameColumn_);
    if (withNumber)
        header.append(accountNumberColumn_);
    for (const QString& field : fields + splitOnly)
        header.append(field);
    sink << QB::CSVLineWithSeparator(header, separator);

    QSet<QString> splitFieldSet(splitsFields().cbegin(), splitsFields().cend());
    QSet<QString> commentFields;
    for (auto it = splitsMapping().cbegin(); it != splitsMapping().cend(); ++it) {
        if (it.value().toString() == u"comment")
            commentFields.insert(it.key());
    }
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        QVariantList accountCells;
        const ZVAbstractAccount* owner = account->account();
        if (withName)
            accountCells.append(owner ? owner->fullName() : QString());
        if (withNumber) {
            const auto* real = dynamic_cast<const ZVAccount*>(owner);
            accountCells.append(real ? real->number() : QString());
        }
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions()) {
            const ZVExportedTransaction& values = formatted(*record);
            if (values.splits().isEmpty() || splitsFields().isEmpty()) {
                QVariantList row = accountCells;
                for (const QString& field : fields)
                    row.append(values.values().value(field).toString());
                sink << QB::CSVLineWithSeparator(row, separator);
                continue;
            }
            for (const ZVExportedValues& split : values.splits()) {
                QVariantList row = accountCells;
                for (const QString& field : fields) {
                    QString cell;
                    if (splitFieldSet.contains(field)) {
                        cell = split.value(field).toString();
                        if (cell.isEmpty() && commentFields.contains(field))
                            cell = values.values().value(field).toString();
                    } else {
                        cell = values.values().value(field).toString();
                    }
                    row.append(cell);
                }
                for (const QString& field : splitOnly)
                    row.append(split.value(field).toString());
                sink << QB::CSVLineWithSeparator(row, separator);
            }
        }
    }
    return true;
}
