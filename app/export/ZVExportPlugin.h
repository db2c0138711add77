#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

#include <optional>

#include "export/ZVExportedAccount.h"
#include "export/ZVExportedCells.h"
#include "export/ZVExportedTransaction.h"
#include "library/ZVConfiguredPlugin.h"
#include "platform/QBError.h"

class QBCharacterSeparator;
class QBDateFormatter;
class QBStringEncoding;
class ZVAbstractAccount;
class ZVExportLine;
class ZVExportPluginsList;
class ZVExportProgress;
class ZVExportTextSink;
class ZVUnmappedExportedValue;

// The raw value read at a key path and the exported account's account to the
// text a file takes.
using ZVExportTransformer = std::function<QVariant(const QVariant& raw, const ZVAbstractAccount* account)>;
// Key path to its transformer; key paths without one pass their value unchanged.
using ZVExportTransformers = QHash<QString, ZVExportTransformer>;

// A stored export configuration for one file format: encoding, date format,
// separators, the ordered output fields of transactions and splits with the
// key path feeding each, and the values the user mapped by hand. Every writer
// subclasses it; one table "ZVExportPlugin" holds them all, told apart by
// "class". A configuration belongs to the ZVExportPluginsList of its class,
// which keeps names unique.
//
// A writer writes its whole output once, in order, into a ZVExportTextSink
// (writeAccounts); textForAccounts and dataForAccounts are that sink kept in
// memory. A writer reads each transaction through formatted(), which formats
// it just before use when the run defers formatting, or, when it writes texts
// only, through cells(), the same values as texts for its columns.
class ZVExportPlugin : public ZVConfiguredPlugin {
    QB_RUNTIME_CLASS(ZVExportPlugin)
public:
    ZVExportPlugin();
    ~ZVExportPlugin() override;

    // Format contract (beside the format word): file extension and MIME type;
    // none in the base.
    virtual QString extension() const { return {}; }
    virtual QString MIMEType() const { return {}; }
    virtual bool hasCustomTransactionsFields() const { return false; }
    virtual bool hasCustomSplitsFields() const { return false; }
    // With custom fields, the key paths the mapping page offers; none otherwise.
    virtual std::optional<QStringList> possibleKeyPathsForTransactionsField(const QString& field) const;
    virtual std::optional<QStringList> possibleKeyPathsForSplitsField(const QString& field) const;
    // The values a field accepts, in the writer's order; none accepts any value.
    virtual std::optional<QVariantList> possibleValuesForTransactionsField(const QString& field) const;
    virtual std::optional<QVariantList> possibleValuesForSplitsField(const QString& field) const;
    // The only key paths a stored mapping may name: those the mapping page offers.
    static const QStringList& transactionKeyPaths();
    static const QStringList& splitKeyPaths();

    ZVExportPluginsList* list() const;
    // Made unique in the new list (except while undoing); no undo here. A new
    // configuration's name is the "NewExportPlugin" text.
    void setList(ZVExportPluginsList* list);

    const QBCharacterSeparator* decimalSeparator() const { return decimalSeparator_; }
    // None means the dot.
    void setDecimalSeparator(const QBCharacterSeparator* separator);
    const QBCharacterSeparator* groupingSeparator() const { return groupingSeparator_; }
    // None means no grouping.
    void setGroupingSeparator(const QBCharacterSeparator* separator);

    const QStringList& transactionsFields() const { return transactionsFields_; }
    void setTransactionsFields(const QStringList& fields);
    const QStringList& splitsFields() const { return splitsFields_; }
    void setSplitsFields(const QStringList& fields);
    // Field name to key path (texts).
    const QVariantMap& transactionsMapping() const { return transactionsMapping_; }
    void setTransactionsMapping(const QVariantMap& mapping);
    const QVariantMap& splitsMapping() const { return splitsMapping_; }
    void setSplitsMapping(const QVariantMap& mapping);
    // Value key ("%@.%@" of field and value) to the chosen value.
    const QVariantMap& mappedValues() const { return mappedValues_; }
    void setMappedValues(const QVariantMap& mapping);

    void addTransactionsField(const QString& field);
    // Also drops the field's mapping.
    void removeTransactionsField(const QString& field);
    // A null key path removes the field's entry.
    void mapKeyPathWithTransactionsField(const QString& keyPath, const QString& field);
    void addSplitsField(const QString& field);
    void removeSplitsField(const QString& field);
    void mapKeyPathWithSplitsField(const QString& keyPath, const QString& field);
    // A null value removes the entry.
    void mapValue(const QVariant& value, const QString& key);
    static QString valueKey(const QString& field, const QVariant& value);

    // Transient state, never stored or copied: the data handlers using the
    // configuration are its runners (each adds and removes itself).
    void addDataHandler(QBRuntimeObject* handler) { addRunner(handler); }
    void removeDataHandler(QBRuntimeObject* handler) { removeRunner(handler); }
    QList<QBRuntimeObject*> dataHandlers() const { return runners(); }
    QMap<QString, std::shared_ptr<ZVUnmappedExportedValue>>& unmappedValues() { return unmappedValues_; }
    const QMap<QString, std::shared_ptr<ZVUnmappedExportedValue>>& unmappedValues() const { return unmappedValues_; }

    // The formatting table, built anew: one date and two number formatters shared by its entries.
    virtual ZVExportTransformers transformers() const;
    // The encoding the bytes are written in: the stored one, unless the writer refuses it.
    virtual const QBStringEncoding* effectiveEncoding() const { return encoding(); }
    // The value of one field of a transaction or split: none when it has none.
    std::optional<QVariant> valueOfTransactionsField(const QString& field, const QBRuntimeObject* source,
                                                     const ZVAbstractAccount* account) const;
    std::optional<QVariant> valueOfSplitsField(const QString& field, const QBRuntimeObject* source,
                                               const ZVAbstractAccount* account) const;

    // The pipeline of one export.
    void checkUnmappedValues(const ZVExportedAccountList& accounts);
    // The same without telling observers (any thread, as the writing):
    // checkUnmappedValues is this and the notification. Each checked
    // transaction advances the progress; a cancelled one ends the check.
    void collectUnmappedValues(const ZVExportedAccountList& accounts, ZVExportProgress* progress = nullptr);
    void unmappedValuesDidChange() { didChangeValueForKey(QStringLiteral("unmappedValues")); }
    void formatTransactions(const ZVExportedAccountList& accounts);
    std::optional<QString> textForAccounts(const ZVExportedAccountList& accounts);
    // The encoded text (none when the encoding cannot hold it, with the
    // error), handing the text back.
    std::optional<QByteArray> dataForAccounts(const ZVExportedAccountList& accounts, std::optional<QString>* text,
                                              QBError* error = nullptr);
    // A run of the data handler: the writer writes into the sink, each
    // transaction formatted as it reads it, its maps dropped after. False when
    // the writer wrote nothing or the sink failed. Each formatted transaction
    // advances the progress; once it is cancelled the sink stops and the
    // writer's remaining reads format nothing. Touches only the configuration,
    // the accounts' objects and the sink: it may run on a worker thread while
    // nothing else uses them.
    bool writeAccountsFormattingOnDemand(const ZVExportedAccountList& accounts, ZVExportTextSink& sink,
                                         ZVExportProgress* progress = nullptr);
    // The fields whose stored key path the last check or formatting skipped.
    const QStringList& skippedFields() const { return skippedFields_; }
    // What the writer of the last run wants the log to say (texts, not HTML).
    const QStringList& writerNotes() const { return writerNotes_; }

    // The registered writer class a stored class name names: a subclass of
    // ZVExportPlugin in the plug-in registry; none otherwise.
    static const QBClass* pluginClassNamed(const QString& className);

protected:
    // Dates as the formatter writes them. Transactions share few days: each instant is turned
    // into the user's calendar (a time-zone look-up in the C library) once per run, within a bound.
    static ZVExportTransformer cachedDateTransformer(std::shared_ptr<QBDateFormatter> formatter);
    // The writer: writes everything into the sink; false when it writes nothing (the base).
    virtual bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink);
    // The record's values as the writer needs them now.
    const ZVExportedTransaction& formatted(ZVExportedTransaction& record);
    // A writer of texts only names its columns once per run, then reads each record's
    // texts for them through cells() instead of formatted(): no value is made on the way.
    void setCellColumns(const QStringList& transactionColumns, const QStringList& splitColumns);
    const ZVExportedCells& cells(ZVExportedTransaction& record);
    // Or a writer reads a record column by column, each text appended where the writer writes it:
    // readColumnsOf() once per record, then the columns in any order. A run formatting on demand
    // formats each straight into the line, with no cell between; one formatted beforehand copies
    // the record's texts.
    void readColumnsOf(ZVExportedTransaction& record);
    qsizetype columnsSplitCount() const;
    // The column's text at the end of the line; false, with nothing appended, when it has no value.
    // A number written as a number (digits, its sign and separators, never a line break) sets
    // number when given; a text copied as it is leaves it.
    bool appendColumnText(qsizetype column, ZVExportLine& line, bool* number = nullptr);
    bool appendSplitColumnText(qsizetype split, qsizetype column, ZVExportLine& line, bool* number = nullptr);
    // False when appendColumnText() would append nothing for the record read now, told without a
    // call: a column no field feeds, one its splits give instead, or one read through an
    // investment record the transaction lacks. A writer skips such a column's reading.
    bool columnMayHaveText(qsizetype column) const
    {
        return (size_t(column) >= emptyWhen_.size()) || (emptyWhen_[size_t(column)] & recordEmpties_) == 0;
    }
    // The transaction fields the writer takes from each split instead when the
    // transaction has splits: formatted only for a transaction without any.
    virtual QSet<QString> fieldsTakenFromSplits() const { return {}; }
    void addWriterNote(const QString& note) { writerNotes_.append(note); }

    void readColumns(QBDatabaseResultSet& row) override;
    void awakeFromCreation() override;
    ZVConfiguredPluginsList* ownList(QBDatabaseObject* object) const override;
    const QLoggingCategory& logCategory() const override;

private:
    struct PreparedField;
    struct Preparation;
    struct CellColumns;
    struct RecordState;
    std::unique_ptr<Preparation> prepare() const;
    void noteSkippedFields(const Preparation& preparation);
    void formatRecord(ZVExportedTransaction& record, const Preparation& preparation) const;
    template <typename Out>
    void formatField(RecordState& record, const PreparedField& prepared, qsizetype index, const QBRuntimeObject& source,
                     bool byGetters, Out& out) const;
    template <typename Out>
    void formatFieldApart(RecordState& record, const PreparedField& prepared, qsizetype index, const QBRuntimeObject& source,
                          bool byGetters, Out& out) const;
    template <typename Field>
    static std::optional<bool> appendCommonReading(const Field& field, const QBRuntimeObject& source, ZVExportLine& line);
    template <typename Out>
    void formatFields(const ZVExportedTransaction& record, const Preparation& preparation, Out& out) const;
    void checkRecord(const ZVAbstractTransaction* transaction, const ZVAbstractAccount* account,
                     const Preparation& preparation);
    std::shared_ptr<ZVUnmappedExportedValue> makeUnmappedValue(const QString& key, const QVariant& value,
                                                               const QString& titleFormat, const QString& field,
                                                               const QVariantList& possible);

    const QBCharacterSeparator* decimalSeparator_;
    const QBCharacterSeparator* groupingSeparator_;
    QStringList transactionsFields_;
    QVariantMap transactionsMapping_;
    QStringList splitsFields_;
    QVariantMap splitsMapping_;
    QVariantMap mappedValues_;

    QMap<QString, std::shared_ptr<ZVUnmappedExportedValue>> unmappedValues_;
    QStringList skippedFields_;
    QStringList writerNotes_;
    // While a run formats on demand: the table and the record formatted last.
    std::unique_ptr<Preparation> onDemand_;
    std::shared_ptr<ZVExportedTransaction> lastFormatted_;
    ZVExportTextSink* onDemandSink_ = nullptr;
    ZVExportProgress* progress_ = nullptr;
    std::unique_ptr<CellColumns> cellColumns_;
    // The per-run plan of the transaction columns read one by one: for each, the reasons (bits of
    // ColumnEmptiness) that leave it without a text; and the reasons that hold for the record read now.
    std::vector<unsigned char> emptyWhen_;
    unsigned char recordEmpties_ = 0;
};
