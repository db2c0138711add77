#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QUtf8StringView>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/QBDecimal.h"
#include "foundation/QBDuration.h"

class QBClass;
class QBConstant;

#include "store/QBSQLiteDatabase.h"
#include "store/QBSharedTexts.h"
#include "store/QBTextBlocks.h"

// Reads typed values from the current row of a stepped query, by column name.
// A column the result lacks is logged and reads as its default (0, false or
// none; isNullForColumn gives true).
class QBDatabaseResultSet {
public:
    // Made only by QBSQLiteDatabase::executeQuery.
    explicit QBDatabaseResultSet(QBDatabaseQueryPtr query);

    const QBDatabaseQueryPtr& query() const { return query_; }

    // Steps; true while a row is available. The step that reports done hands
    // the query back to its connection's cache. A step that fails answers false
    // too, with SQLite's message in *error (QBDatabaseErrorDomain,
    // QBDatabaseStatementFailedError): a caller that must tell the end of the
    // rows from a failure passes an error.
    bool next(QBError* error = nullptr);
    // 0-based index, or -1 (logged) when the result has no such column.
    int indexForColumn(const QString& name);

    bool isNullForColumn(const QString& column);
    bool boolForColumn(const QString& column);
    qint32 intForColumn(const QString& column);
    qint64 int64ForColumn(const QString& column);
    double doubleForColumn(const QString& column);
    QString stringForColumn(const QString& column);
    QByteArray dataForColumn(const QString& column);
    // Midnight at the start of the stored day in the current time zone, as UTC.
    QDateTime dateForColumn(const QString& column);
    QDateTime dateTimeForColumn(const QString& column);
    // NULL reads as none; text that is no number as not-a-number.
    std::optional<QBDecimal> decimalNumberForColumn(const QString& column);
    // The registered constant named "Class.Name"; none without a full stop,
    // for an unknown class or an unknown name.
    const QBConstant* constantForColumn(const QString& column);
    // NULL in the column reads as none, whatever column + "Unit" holds.
    std::optional<QBDuration> durationForColumn(const QString& column);
    // None when the blob does not decode, or declares more than MaximumImageSide pixels either way.
    QImage imageForColumn(const QString& column);
    static constexpr int MaximumImageSide = 1024;
    // Stored pictures come from outside (another copy, a peer, the clipboard): the declared
    // size is checked before any pixel is decoded, under the reader's allocation limit. The
    // format, when given, is the only one tried.
    static QImage imageFromData(const QByteArray& bytes, const char* format = nullptr);
    QColor colorForColumn(const QString& column);
    QVariant JSONObjectForColumn(const QString& column);

    // The same readers by 0-based index (from indexForColumn, never -1), for a
    // loop that resolves its columns once.
    bool isNullAt(int index);
    bool boolAt(int index) { return int64At(index) != 0; }
    qint32 intAt(int index);
    qint64 int64At(int index);
    double doubleAt(int index);
    // A short text that repeats down the column (a payee, a type, a status)
    // comes back as one shared QString instead of a new copy per row.
    QString stringAt(int index);
    // The same for a text the caller keeps (an ID, a property's value): past the
    // first few dozen rows, a text not shared with other rows is made in blocks
    // shared with this result's other kept texts (QBTextBlocks).
    QString stringToKeepAt(int index);
    QByteArray dataAt(int index);
    // Dates and decimals are read from SQLite's own bytes, with no text made for them.
    QDateTime dateAt(int index);
    QDateTime dateTimeAt(int index);
    std::optional<QBDecimal> decimalNumberAt(int index);
    QColor colorAt(int index) { return colorFromText(stringAt(index)); }
    QVariant JSONObjectAt(int index) { return JSONObjectFromText(stringAt(index)); }
    const QBConstant* constantAt(int index) { return constantFromText(stringAt(index)); }
    // The column's UTF-8 bytes as SQLite holds them (not always ended by a zero byte),
    // valid until the next step; a null view for NULL.
    QUtf8StringView textViewAt(int index);

    // Each of the names' index (-1 for a column the result lacks), worked out
    // once per list of names (told apart by its address, which must stay valid
    // while the result set is read).
    const std::vector<int>& indexesForColumns(const void* owner, const std::function<QStringList()>& names);

    // The class a stored class name names, from the closed list of classes
    // (QBClass::classNamed); none for any other text.
    const QBClass* classForColumn(const QString& column);

    // The readers of the encoded forms, shared with the tests.
    static QDateTime dateFromText(const QString& text, bool japaneseYearCorrection);
    static QDateTime dateTimeFromText(const QString& text, bool japaneseYearCorrection);
    // As QBDecimal::fromString reads the text.
    static QBDecimal decimalFromText(QUtf8StringView text);
    static QColor colorFromText(const QString& text);
    static QVariant JSONObjectFromText(const QString& text);
    static const QBConstant* constantFromText(const QString& text);
    // The stored class name read back: the class registered under it, else the text itself.
    static QString classNameFromText(const QString& text);
    // Lets stored data name a class by another name than its own (a class renamed
    // after documents stored it). Made at start-up, by the class's own subsystem.
    static void registerStoredClassName(const QString& storedName, const QString& className);
    // The name stored for the class: the one registered for it, else its own.
    static QString storedNameOfClass(const QString& className);

private:
    void buildColumnIndexes();
    bool japaneseYearCorrection();
    QDateTime startOfDay(const QDate& day);

    // The starts of the days read last, by Julian day modulo the size (asking the
    // calendar costs a time-zone conversion); the time zone holds still while
    // one result set is read.
    struct DayStart {
        qint64 julianDay = 0;
        QDateTime start;
    };
    static constexpr size_t DayCacheSize = 4096;
    std::vector<DayStart> startsOfDays_;

    // Whether stored days shift for the Japanese calendar: asked once per result
    // set (it reads the environment).
    std::optional<bool> japaneseYearCorrection_;
    std::vector<std::pair<const void*, std::vector<int>>> columnPlans_;

    // Each column's distinct texts: kept only once the column has been read a
    // few dozen times (small queries run per object keep none).
    static constexpr quint32 RowsBeforeSharing = 32;
    struct TextColumn {
        quint32 reads = 0;
        std::unique_ptr<QBSharedTexts> texts;
    };
    QString sharedText(int index, QUtf8StringView bytes, bool kept);
    QString textAt(int index, bool kept);
    QString newText(QUtf8StringView bytes, bool kept);
    QBTextBlocks keptTexts_;
    std::vector<TextColumn> textColumns_;

    // The current row's values as SQLite holds them, taken under one lock of the
    // connection instead of one per column read (the connection is serialized:
    // a document's saving thread shares it). Taken once a query has stepped a
    // few dozen rows; a reader whose type a cell does not hold asks SQLite as
    // before, so conversions stay SQLite's. Text pointers stay valid until the
    // next step, as SQLite's own.
    struct Cell {
        int type = 0; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_NULL, or 0: ask SQLite
        int size = 0;
        union {
            qint64 integer;
            double real;
            const char* text;
        };
    };
    static constexpr quint32 RowsBeforeCapture = 32;
    const Cell* cellAt(int index)
    {
        if (rowsStepped_ < RowsBeforeCapture || index < 0)
            return nullptr;
        if (!captured_)
            captureRow();
        return size_t(index) < cells_.size() ? &cells_[size_t(index)] : nullptr;
    }
    void captureRow();
    std::vector<Cell> cells_;
    quint32 rowsStepped_ = 0;
    bool captured_ = false;
    std::optional<bool> textIsUTF8_;

    // The instant read last in each column: rows saved together share it.
    struct LastInstant {
        char bytes[19];
        QDateTime value;
        bool set = false;
    };
    std::vector<LastInstant> lastInstants_;

    QBDatabaseQueryPtr query_;
    QHash<QString, int> columnIndexes_;
    bool indexesBuilt_ = false;
};
