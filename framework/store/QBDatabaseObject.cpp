#include "store/QBDatabaseObject.h"

#include <QBuffer>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>
#include <QHash>
#include <QMutex>

#include "foundation/QBClock.h"
#include "foundation/QBConstant.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLogging.h"
#include "platform/QBWeakPointer.h"
#include "store/QBASCIINarrowing.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBSynchronizationChange.h"

const QBClass& QBDatabaseObject::staticClass()
{
    // Made once and never destroyed, like every class descriptor.
    static const QBStoredClass& descriptor = *[] {
        auto* made = new QBStoredClass(QStringLiteral("QBDatabaseObject"), &QBRuntimeObject::staticClass(), QString(),
                                       {{QStringLiteral("ID"), QBColumnEncoding::Custom, {}},
                                        {QStringLiteral("lastModificationDate"), QBColumnEncoding::Custom, {}}});
        QBClass::fill<QBDatabaseObject>(*made, [](QBClassBuilder<QBDatabaseObject>& c) {
            c.property("ID", &QBDatabaseObject::ID, &QBDatabaseObject::setID);
            c.property("lastModificationDate", &QBDatabaseObject::lastModificationDate,
                       &QBDatabaseObject::setLastModificationDate);
            c.property("sqlID", &QBDatabaseObject::sqlID);
            c.property("deleted", &QBDatabaseObject::isDeleted);
            c.property("modificationsCount", &QBDatabaseObject::modificationsCount);
            c.creatable();
        });
        return made;
    }();
    return descriptor;
}

namespace {

// Calls visit(column, property, position) for each stored column of a class whose aspect
// the class leaves to this generic code (its property is null for a column without one).
template <typename Visit>
void forEachGenericColumn(const QBStoredClass& cls, QBStoredAspect aspect, Visit visit)
{
    const QList<QBStoredColumn>& columns = cls.storedColumns();
    const std::vector<const QBProperty*>& properties = cls.columnProperties();
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns.at(i).isGeneric(aspect))
            visit(columns.at(i), properties[size_t(i)], i);
}

struct StatementTexts {
    QString insert;
    QString update;
    QString remove;
};

// Built once per class for the whole process; saves of two documents may
// look them up at the same time on their own threads.
QMutex& statementTextsLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, StatementTexts>& statementTexts()
{
    static QHash<QString, StatementTexts> texts;
    return texts;
}

StatementTexts builtTextsFor(const QBStoredClass& cls);

// A save asks once per row, mostly for one of the few classes it asked for last
// (a transaction, then its split, in turn): those are answered without the lock,
// by the same texts (a save finds a statement by its text's address).
const StatementTexts& textsFor(const QBStoredClass& cls)
{
    struct Recent {
        const QBStoredClass* cls = nullptr;
        QString name;
        StatementTexts texts;
    };
    constexpr size_t RecentClasses = 4;
    thread_local std::array<Recent, RecentClasses> recent;
    thread_local size_t next = 0;
    for (const Recent& known : recent) {
        if (known.cls == &cls && known.name == cls.name())
            return known.texts;
    }
    Recent& replaced = recent[next];
    next = (next + 1) % RecentClasses;
    replaced.texts = builtTextsFor(cls);
    replaced.cls = &cls;
    replaced.name = cls.name();
    return replaced.texts;
}

StatementTexts builtTextsFor(const QBStoredClass& cls)
{
    QMutexLocker locker(&statementTextsLock());
    auto found = statementTexts().find(cls.name());
    if (found != statementTexts().end())
        return found.value();
    const QStringList columns = cls.columns();
    QStringList quoted, parameters, assignments;
    for (const QString& column : columns) {
        quoted.append(QLatin1Char('"') + column + QLatin1Char('"'));
        parameters.append(QLatin1Char(':') + column);
        assignments.append(QLatin1Char('"') + column + QStringLiteral("\" = :") + column);
    }
    StatementTexts texts;
    texts.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(cls.table(), quoted.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
    texts.update = QStringLiteral("UPDATE %1 SET %2 WHERE \"sqlID\" = :sqlID")
                       .arg(cls.table(), assignments.join(QStringLiteral(", ")));
    texts.remove = QStringLiteral("DELETE FROM %1 WHERE \"sqlID\" = :sqlID").arg(cls.table());
    statementTexts().insert(cls.name(), texts);
    return texts;
}

const QBDecimal* decimalIn(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return static_cast<const QBDecimal*>(value.constData());
    if (value.metaType() == QMetaType::fromType<std::optional<QBDecimal>>()) {
        const auto* optional = static_cast<const std::optional<QBDecimal>*>(value.constData());
        return optional->has_value() ? &**optional : nullptr;
    }
    return nullptr;
}

std::optional<QBDuration> durationIn(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QBDuration>())
        return *static_cast<const QBDuration*>(value.constData());
    if (value.metaType() == QMetaType::fromType<std::optional<QBDuration>>())
        return *static_cast<const std::optional<QBDuration>*>(value.constData());
    return std::nullopt;
}

// The values of one row in their bound forms, packed into one buffer: a kind
// byte each, then 8 bytes of number (1 for a small integer) or the length and
// the bytes of a text or blob. A length takes 7 bits a byte, the high bit set on
// all but the last: most texts need one. Images and durations take two parameters
// each and keep their value to bind by name. A row is written into a per-thread
// buffer (begin) and copied once into a QBPackedRow of its exact size.
class QBBoundRow {
public:
    // SmallInteger: one byte of value, for the many flags and small counts.
    enum Kind : char { Null, Integer, SmallInteger, Real, Text, Blob, ByName };

    static size_t lengthSize(quint32 length)
    {
        size_t size = 1;
        for (; length >= 0x80; length >>= 7)
            ++size;
        return size;
    }
    static void writeLength(quint32 length, char* out)
    {
        for (; length >= 0x80; length >>= 7)
            *out++ = char(0x80 | (length & 0x7f));
        *out = char(length);
    }
    static quint32 readLength(const char*& at)
    {
        quint32 length = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = quint8(*at++);
            length |= quint32(byte & 0x7f) << shift;
            if (byte < 0x80)
                return length;
        }
    }

    // A growing run of bytes that are not cleared as it grows: each is written before
    // the row is packed.
    class Bytes {
    public:
        const char* data() const { return data_.get(); }
        size_t size() const { return size_; }
        void clear() { size_ = 0; }
        void shrink(size_t size) { size_ = size; }
        // Room for `count` bytes more at the end, for the caller to write. In line: a
        // row's values take a dozen of these, and the buffer seldom grows.
        [[gnu::always_inline]] char* extend(size_t count)
        {
            if (size_ + count > capacity_)
                grow(size_ + count);
            char* at = data_.get() + size_;
            size_ += count;
            return at;
        }
        [[gnu::always_inline]] void push(char byte) { *extend(1) = byte; }
        void append(const char* from, size_t count)
        {
            if (count != 0)
                std::memcpy(extend(count), from, count);
        }
        char* at(size_t offset) { return data_.get() + offset; }

    private:
        [[gnu::noinline]] void grow(size_t needed)
        {
            const size_t capacity = std::max({needed, 2 * capacity_, size_t(256)});
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            if (size_ != 0)
                std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        std::unique_ptr<char[]> data_;
        size_t size_ = 0;
        size_t capacity_ = 0;
    };

    void begin()
    {
        scratch_ = &scratch();
        std::swap(bytes_, *scratch_);
        bytes_.clear();
    }
    // Gives the buffer back for the next row.
    void end() { std::swap(*scratch_, bytes_); }
    const Bytes& bytes() const { return bytes_; }
    std::vector<std::pair<const QBStoredColumn*, QVariant>>& byName() { return byName_; }

    [[gnu::always_inline]] void appendNull() { bytes_.push(Null); }
    void appendInteger(qint64 value)
    {
        if (value < -128 || value > 127) {
            appendNumber(Integer, value);
            return;
        }
        char* out = bytes_.extend(2);
        out[0] = SmallInteger;
        out[1] = char(qint8(value));
    }
    void appendReal(double value) { appendNumber(Real, value); }
    // Most texts a row binds are null (the empty optional fields): that case stays in the caller.
    [[gnu::always_inline]] void appendText(const QString& value)
    {
        if (value.isNull())
            appendNull();
        else
            appendPresentText(value);
    }
    [[gnu::noinline]] void appendPresentText(const QString& value)
    {
        // One pass for the common ASCII text: its kind, length and bytes written at once.
        const size_t at = bytes_.size();
        const auto length = size_t(value.size());
        if (QB::narrowASCII(QStringView(value).utf16(), length, extendText(length)))
            return;
        bytes_.shrink(at);
        const size_t start = beginBytes(Text);
        appendUTF8(value);
        endBytes(start);
    }
    void appendASCII(const char* text, size_t length) { std::memcpy(extendText(length), text, length); }
    // Written as its toString() reads.
    void appendDecimal(const QBDecimal& value)
    {
        char text[QBDecimal::MaxTextLength];
        appendASCII(text, size_t(value.writeText(text)));
    }
    // "Class.Name", as QBDatabaseQuery::constantText writes it.
    void appendConstant(const QBConstant* value)
    {
        if (!value) {
            appendNull();
            return;
        }
        const size_t start = beginBytes(Text);
        appendUTF8(value->className());
        bytes_.push('.');
        appendUTF8(value->name());
        endBytes(start);
    }
    void appendBlob(const QByteArray& value)
    {
        if (value.isNull()) {
            appendNull();
            return;
        }
        const size_t start = beginBytes(Blob);
        bytes_.append(value.constData(), size_t(value.size()));
        endBytes(start);
    }
    void appendByName(const QBStoredColumn* column, QVariant value)
    {
        bytes_.push(ByName);
        byName_.emplace_back(column, std::move(value));
    }
private:
    static Bytes& scratch()
    {
        thread_local Bytes buffer;
        return buffer;
    }
    // Most stored texts are ASCII: their UTF-16 units are their bytes.
    void appendUTF8(const QString& value)
    {
        const size_t at = bytes_.size();
        const auto length = size_t(value.size());
        if (QB::narrowASCII(QStringView(value).utf16(), length, bytes_.extend(length)))
            return;
        bytes_.shrink(at);
        const QByteArray utf8 = value.toUtf8();
        bytes_.append(utf8.constData(), size_t(utf8.size()));
    }

    // A text's kind and length, and room for its `length` bytes after them, to be written there.
    char* extendText(size_t length)
    {
        const size_t lengthBytes = lengthSize(quint32(length));
        char* out = bytes_.extend(1 + lengthBytes + length);
        out[0] = Text;
        writeLength(quint32(length), out + 1);
        return out + 1 + lengthBytes;
    }
    template <typename Number>
    void appendNumber(Kind kind, Number value)
    {
        char* out = bytes_.extend(9);
        out[0] = kind;
        std::memcpy(out + 1, &value, 8);
    }
    // The bytes go after room for the longest length, and move up to the length
    // written once they are all in.
    static constexpr size_t longestLength = 5;
    size_t beginBytes(Kind kind)
    {
        bytes_.push(kind);
        bytes_.extend(longestLength);
        return bytes_.size();
    }
    void endBytes(size_t start)
    {
        char* room = bytes_.at(start - longestLength);
        const auto length = quint32(bytes_.size() - start);
        const size_t lengthBytes = lengthSize(length);
        writeLength(length, room);
        std::memmove(room + lengthBytes, room + longestLength, length);
        bytes_.shrink(bytes_.size() - (longestLength - lengthBytes));
    }

    Bytes bytes_;
    Bytes* scratch_ = nullptr; // the thread's buffer, reached once a row
    std::vector<std::pair<const QBStoredColumn*, QVariant>> byName_;
};

// A bound row held by every copy of its binder: one block, the bytes right after
// the object, freed with the last copy. A save holds one per written object until
// it has run, and SQLite reads the texts and blobs in place from it.
class QBPackedRow final : public QBDatabaseBinder::Shared {
public:
    static QBDatabaseBinder binderFor(const QBStoredClass* cls, QBBoundRow& row)
    {
        const QBBoundRow::Bytes& bytes = row.bytes();
        void* block = ::operator new(sizeof(QBPackedRow) + bytes.size());
        auto* packed = new (block) QBPackedRow(cls, row.byName());
        std::memcpy(packed->bytes(), bytes.data(), bytes.size());
        return QBDatabaseBinder(packed);
    }

    void bind(QBDatabaseQuery& query) const override
    {
        // The same columns in the same order for every object of the class:
        // their parameter indexes are looked up once per statement.
        const QBStoredClass* stored = cls_;
        const std::vector<int>& indexes = query.indexesForParameters(stored, [stored] {
            QStringList names{QStringLiteral("ID"), QStringLiteral("lastModificationDate")};
            for (const QBStoredColumn& column : stored->storedColumns()) {
                if (column.isGeneric(QBStoredAspect::Bind) && column.encoding != QBColumnEncoding::Custom)
                    names.append(column.name);
            }
            return names;
        });
        bindValues(query, indexes);
    }

private:
    using ByName = std::vector<std::pair<const QBStoredColumn*, QVariant>>;

    QBPackedRow(const QBStoredClass* cls, ByName& byName)
        : cls_(cls)
        , byName_(byName.empty() ? nullptr : std::make_unique<ByName>(std::move(byName)))
    {
    }
    void destroy() noexcept override
    {
        this->~QBPackedRow();
        ::operator delete(this);
    }
    char* bytes() { return reinterpret_cast<char*>(this) + sizeof(QBPackedRow); }
    const char* bytes() const { return reinterpret_cast<const char*>(this) + sizeof(QBPackedRow); }

    // Binds the values in order, the i-th to indexes[i].
    void bindValues(QBDatabaseQuery& query, const std::vector<int>& indexes) const
    {
        const char* at = bytes();
        size_t byName = 0;
        for (int index : indexes) {
            const char kind = *at++;
            switch (kind) {
            case QBBoundRow::Null:
                query.setNull(index);
                break;
            case QBBoundRow::SmallInteger:
                query.setInt64(qint8(*at++), index);
                break;
            case QBBoundRow::Integer:
            case QBBoundRow::Real: {
                char raw[8];
                std::memcpy(raw, at, 8);
                at += 8;
                if (kind == QBBoundRow::Integer)
                    query.setInt64(std::bit_cast<qint64>(raw), index);
                else
                    query.setDouble(std::bit_cast<double>(raw), index);
                break;
            }
            case QBBoundRow::Text:
            case QBBoundRow::Blob: {
                const quint32 length = QBBoundRow::readLength(at);
                const QByteArrayView value(at, qsizetype(length));
                at += length;
                if (kind == QBBoundRow::Text)
                    query.setUTF8TextInPlace(value, index);
                else
                    query.setBlobInPlace(value, index);
                break;
            }
            case QBBoundRow::ByName: {
                const auto& [column, value] = (*byName_)[byName++];
                if (column->encoding == QBColumnEncoding::Image)
                    query.setImage(value.value<QImage>(), column->name);
                else
                    query.setDuration(durationIn(value), column->name);
                break;
            }
            }
        }
    }

    const QBStoredClass* cls_;
    std::unique_ptr<ByName> byName_; // images and durations, rarely any
};

// The column's value in the form its binder of QBDatabaseQuery stores.
void appendColumn(QBBoundRow& row, const QBStoredColumn& column, const QVariant& value)
{
    switch (column.encoding) {
    case QBColumnEncoding::Bool:
        row.appendInteger(value.toBool() ? 1 : 0);
        break;
    case QBColumnEncoding::Int:
        if (value.isValid())
            row.appendInteger(value.toInt());
        else
            row.appendNull();
        break;
    case QBColumnEncoding::Int64:
        if (value.isValid())
            row.appendInteger(value.toLongLong());
        else
            row.appendNull();
        break;
    case QBColumnEncoding::Double:
        if (value.isValid())
            row.appendReal(value.toDouble());
        else
            row.appendNull();
        break;
    case QBColumnEncoding::String:
    case QBColumnEncoding::Reference:
        if (value.metaType() == QMetaType::fromType<QString>())
            row.appendText(*static_cast<const QString*>(value.constData()));
        else
            row.appendText(value.isValid() ? value.toString() : QString());
        break;
    case QBColumnEncoding::Class:
        row.appendText(QBDatabaseQuery::classText(value.isValid() ? value.toString() : QString()));
        break;
    case QBColumnEncoding::Data:
        row.appendBlob(value.toByteArray());
        break;
    case QBColumnEncoding::Date:
        row.appendText(QBDatabaseQuery::dateText(value.toDateTime()));
        break;
    case QBColumnEncoding::DateTime:
        row.appendText(QBDatabaseQuery::dateTimeText(value.toDateTime()));
        break;
    case QBColumnEncoding::Decimal: {
        const QBDecimal* decimal = decimalIn(value);
        if (decimal)
            row.appendDecimal(*decimal);
        else
            row.appendNull();
        break;
    }
    case QBColumnEncoding::Color:
        row.appendText(QBDatabaseQuery::colorText(value.value<QColor>()));
        break;
    case QBColumnEncoding::JSON:
        row.appendText(QBDatabaseQuery::JSONText(value));
        break;
    case QBColumnEncoding::Constant:
        row.appendConstant(value.value<const QBConstant*>());
        break;
    case QBColumnEncoding::Image:
    case QBColumnEncoding::Duration:
        row.appendByName(&column, value);
        break;
    case QBColumnEncoding::Custom:
        row.appendNull();
        break;
    }
}

// Reads the property in its own type T, which the plan checked it is, and hands the
// value to `append`.
template <class T, class Append>
void appendExact(const QBProperty& property, const QBDatabaseObject& object, Append&& append)
{
    property.withExactValue<T>(object, append);
}

// How prepareBlock writes one bound column of a class: straight from the getter in
// its own type for the common pairs of encoding and type (written as appendColumn
// writes it from the getter's QVariant), or through the QVariant for the others.
struct ColumnBind {
    enum Mode : quint8 { Variant, Text, Bool, Int, Int64, Double, Date, DateTime, Decimal, OptionalDecimal, Blob, Color,
                         Reference };
    const QBStoredColumn* column = nullptr;
    const QBProperty* property = nullptr;
    Mode mode = Variant;
};

ColumnBind::Mode bindModeOf(const QBStoredColumn& column, const QBProperty* property)
{
    // A reference to an object is written as the object's ID, as valueForColumn gives it.
    if (property && property->getObject && column.encoding == QBColumnEncoding::Reference)
        return ColumnBind::Reference;
    if (!property || !property->getExact || property->kind != QBProperty::Kind::Value)
        return ColumnBind::Variant;
    const QMetaType type = property->type;
    const auto when = [type](QMetaType wanted, ColumnBind::Mode mode) {
        return type == wanted ? mode : ColumnBind::Variant;
    };
    switch (column.encoding) {
    case QBColumnEncoding::String:
    case QBColumnEncoding::Reference:
        return when(QMetaType::fromType<QString>(), ColumnBind::Text);
    case QBColumnEncoding::Bool:
        return when(QMetaType::fromType<bool>(), ColumnBind::Bool);
    case QBColumnEncoding::Int:
        return when(QMetaType::fromType<int>(), ColumnBind::Int);
    case QBColumnEncoding::Int64:
        return when(QMetaType::fromType<qint64>(), ColumnBind::Int64);
    case QBColumnEncoding::Double:
        return when(QMetaType::fromType<double>(), ColumnBind::Double);
    case QBColumnEncoding::Date:
        return when(QMetaType::fromType<QDateTime>(), ColumnBind::Date);
    case QBColumnEncoding::DateTime:
        return when(QMetaType::fromType<QDateTime>(), ColumnBind::DateTime);
    case QBColumnEncoding::Decimal:
        if (type == QMetaType::fromType<QBDecimal>())
            return ColumnBind::Decimal;
        return when(QMetaType::fromType<std::optional<QBDecimal>>(), ColumnBind::OptionalDecimal);
    case QBColumnEncoding::Data:
        return when(QMetaType::fromType<QByteArray>(), ColumnBind::Blob);
    case QBColumnEncoding::Color:
        return when(QMetaType::fromType<QColor>(), ColumnBind::Color);
    default:
        return ColumnBind::Variant;
    }
}

// The binds of the columns a class binds itself (Bind not by the class, no Custom), in order.
std::vector<ColumnBind> columnBindsOf(const QBStoredClass& cls)
{
    std::vector<ColumnBind> binds;
    forEachGenericColumn(cls, QBStoredAspect::Bind, [&](const QBStoredColumn& column, const QBProperty* property, qsizetype) {
        if (column.encoding != QBColumnEncoding::Custom)
            binds.push_back({&column, property, bindModeOf(column, property)});
    });
    return binds;
}

// A class's plan (its reads, binds or copies), made by makePlan once per class and
// thread and kept for every object after: class descriptors live as long as the
// process, and their declarations are complete before any object is read, saved or
// copied. Each class's plan stays where it is while others are added (a setter may
// read rows of another class). The two plans asked for last are answered first: a copy
// alternates between a holder's class and its members' (a transaction, then its splits).
// A plan may also ask the first object of the class it is made for (the object answers
// for its class).
template <class Plan, auto makePlan, class... Context>
const Plan& planOfClass(const QBStoredClass& cls, const Context&... context)
{
    // One thread-local block: each thread-local of a shared library costs a call to reach.
    struct Plans {
        std::vector<std::pair<const QBStoredClass*, std::unique_ptr<const Plan>>> resolved;
        size_t last = 0;
        size_t previous = 0;
    };
    thread_local Plans plans;
    auto& [resolved, last, previous] = plans;
    if (last < resolved.size() && resolved[last].first == &cls)
        return *resolved[last].second;
    if (previous < resolved.size() && resolved[previous].first == &cls) {
        std::swap(last, previous);
        return *resolved[last].second;
    }
    previous = last;
    for (last = 0; last < resolved.size(); ++last) {
        if (resolved[last].first == &cls)
            return *resolved[last].second;
    }
    resolved.emplace_back(&cls, std::make_unique<const Plan>(makePlan(cls, context...)));
    return *resolved[last].second;
}

const std::vector<ColumnBind>& columnBindsFor(const QBStoredClass& cls)
{
    return planOfClass<std::vector<ColumnBind>, &columnBindsOf>(cls);
}

QBDatabaseObject* asDatabaseObject(QBRuntimeObject* made);

// False for a column bound through the getter's QVariant, which the object reads itself.
bool appendBoundColumn(QBBoundRow& row, const ColumnBind& bind, const QBDatabaseObject& object)
{
    // Only the exact modes have a property, checked when the plan was made.
    const QBProperty* property = bind.property;
    switch (bind.mode) {
    case ColumnBind::Text:
        appendExact<QString>(*property, object, [&](const QString& value) { row.appendText(value); });
        return true;
    case ColumnBind::Bool:
        appendExact<bool>(*property, object, [&](bool value) { row.appendInteger(value ? 1 : 0); });
        return true;
    case ColumnBind::Int:
        appendExact<int>(*property, object, [&](int value) { row.appendInteger(value); });
        return true;
    case ColumnBind::Int64:
        appendExact<qint64>(*property, object, [&](qint64 value) { row.appendInteger(value); });
        return true;
    case ColumnBind::Double:
        appendExact<double>(*property, object, [&](double value) { row.appendReal(value); });
        return true;
    case ColumnBind::Date:
        appendExact<QDateTime>(*property, object,
                               [&](const QDateTime& value) { row.appendText(QBDatabaseQuery::dateText(value)); });
        return true;
    case ColumnBind::DateTime:
        appendExact<QDateTime>(*property, object,
                               [&](const QDateTime& value) { row.appendText(QBDatabaseQuery::dateTimeText(value)); });
        return true;
    case ColumnBind::Decimal:
        appendExact<QBDecimal>(*property, object, [&](const QBDecimal& value) { row.appendDecimal(value); });
        return true;
    case ColumnBind::OptionalDecimal:
        appendExact<std::optional<QBDecimal>>(*property, object, [&](const std::optional<QBDecimal>& value) {
            if (value)
                row.appendDecimal(*value);
            else
                row.appendNull();
        });
        return true;
    case ColumnBind::Blob:
        appendExact<QByteArray>(*property, object, [&](const QByteArray& value) { row.appendBlob(value); });
        return true;
    case ColumnBind::Color:
        appendExact<QColor>(*property, object,
                            [&](const QColor& value) { row.appendText(QBDatabaseQuery::colorText(value)); });
        return true;
    case ColumnBind::Reference: {
        const QBRuntimeObject* referenced = property->getObject(object);
        const QBDatabaseObject* stored
            = referenced ? asDatabaseObject(const_cast<QBRuntimeObject*>(referenced)) : nullptr;
        // The ID itself, not a copy of it (a count taken and given back per reference).
        if (stored)
            row.appendText(stored->ID());
        else
            row.appendNull();
        return true;
    }
    case ColumnBind::Variant:
        break;
    }
    return false;
}

} // namespace

// A loaded row's object must stay in the smallest heap block it can: every
// class of many rows adds its fields to these.
static_assert(sizeof(QBDatabaseObject) <= 88);

QBDatabaseObject::QBDatabaseObject() = default;

QBDatabaseObject::~QBDatabaseObject()
{
    if (hasRare_)
        delete rare_;
}

QBDatabaseObject::Rare& QBDatabaseObject::rareForWriting()
{
    if (!hasRare_) {
        QBDatabaseObject* original = originalObject_;
        rare_ = new Rare{original, {}}; // owned by this object, deleted with it
        hasRare_ = true;
    }
    return *rare_;
}

const QBStoredClass& QBDatabaseObject::storedClass() const
{
    const QBClass& cls = objectClass();
    // Read once per row loaded: a descriptor of exactly this type needs no search of its bases.
    if (typeid(cls) == typeid(QBStoredClass))
        return static_cast<const QBStoredClass&>(cls);
    if (const QBStoredClass* stored = QBStoredClass::of(cls))
        return *stored;
    return static_cast<const QBStoredClass&>(QBDatabaseObject::staticClass());
}

namespace {

// The stored object a runtime object is, or nullptr. The cast searches every
// base (some 250 instructions, once per row loaded), so the last few types it
// accepted are remembered: an object of one of them is one, at the same offset.
// A few, since an import makes transactions and their splits in turn.
constexpr size_t acceptedTypesKept = 8;
std::atomic<const std::type_info*> acceptedTypes[acceptedTypesKept];
std::atomic<size_t> nextAcceptedType {0};

QBDatabaseObject* asDatabaseObject(QBRuntimeObject* made)
{
    const std::type_info* type = &typeid(*made);
    for (const std::atomic<const std::type_info*>& accepted : acceptedTypes) {
        if (type == accepted.load(std::memory_order_relaxed))
            return static_cast<QBDatabaseObject*>(made);
    }
    auto* object = dynamic_cast<QBDatabaseObject*>(made);
    if (object && static_cast<QBRuntimeObject*>(object) == made) {
        const size_t slot = nextAcceptedType.fetch_add(1, std::memory_order_relaxed) % acceptedTypesKept;
        acceptedTypes[slot].store(type, std::memory_order_relaxed);
    }
    return object;
}

} // namespace

std::unique_ptr<QBDatabaseObject> QBDatabaseObject::instantiate(const QBClass& cls)
{
    if (!cls.isSubclassOf(QBDatabaseObject::staticClass()) || !cls.canCreate()) {
        qCWarning(lcQBStore) << "Not a creatable stored class:" << cls.name();
        return nullptr;
    }
    std::unique_ptr<QBRuntimeObject> made = cls.create();
    if (!made)
        return nullptr;
    QBDatabaseObject* object = asDatabaseObject(made.get());
    if (!object)
        return nullptr;
    made.release();
    return std::unique_ptr<QBDatabaseObject>(object);
}

std::unique_ptr<QBDatabaseObject> QBDatabaseObject::instantiateIn(const QBClass& cls, QBDatabaseManager* manager)
{
    if (!manager)
        return nullptr;
    std::unique_ptr<QBDatabaseObject> made = instantiate(cls);
    if (made)
        made->databaseManager_ = manager;
    return made;
}

std::unique_ptr<QBDatabaseObject> QBDatabaseObject::counterpartIn(QBDatabaseManager* manager) const
{
    std::unique_ptr<QBDatabaseObject> made = instantiateIn(objectClass(), manager);
    if (made) {
        made->ID_ = ID_;
        made->lastModificationDate_ = lastModificationDate_;
    }
    return made;
}

QBDatabaseObject* QBDatabaseObject::adopt(std::unique_ptr<QBDatabaseObject> made)
{
    QBDatabaseManager* manager = made->databaseManager_;
    QBDatabaseObject* object = manager->adoptObject(std::move(made));
    manager->registerObject(object);
    return object;
}

QBDatabaseObject* QBDatabaseObject::adopt(std::unique_ptr<QBDatabaseObject> made, const QBObjectRegistry::Place& place)
{
    QBDatabaseManager* manager = made->databaseManager_;
    QBDatabaseObject* object = manager->adoptObject(std::move(made));
    manager->registerObject(object, place);
    return object;
}

QBDatabaseObject* QBDatabaseObject::adoptAsNew(std::unique_ptr<QBDatabaseObject> made)
{
    return registeredAsNew(adopt(std::move(made)));
}

QBDatabaseObject* QBDatabaseObject::adoptAsNew(std::unique_ptr<QBDatabaseObject> made, const QBObjectRegistry::Place& place)
{
    return registeredAsNew(adopt(std::move(made), place));
}

QBDatabaseObject* QBDatabaseObject::registeredAsNew(QBDatabaseObject* object)
{
    object->registerUndo([object]() { object->deleteObject(); });
    return object;
}

QBDatabaseObject* QBDatabaseObject::create(const QBClass& cls, QBDatabaseManager* manager)
{
    return create(cls, manager, QString());
}

QBDatabaseObject* QBDatabaseObject::create(const QBClass& cls, QBDatabaseManager* manager, const QString& ID)
{
    std::unique_ptr<QBDatabaseObject> made = instantiateIn(cls, manager);
    if (!made)
        return nullptr;
    made->ID_ = ID.isEmpty() ? QB::uniqueID() : ID;
    QBDatabaseObject* object = adoptAsNew(std::move(made));
    object->awakeFromCreation();
    return object;
}

namespace {

// The base columns' indexes, resolved once per result set.
const std::vector<int>& baseColumnsOf(QBDatabaseResultSet& row)
{
    static const char baseColumns = 0;
    return row.indexesForColumns(&baseColumns, [] {
        return QStringList {QStringLiteral("sqlID"), QStringLiteral("ID"), QStringLiteral("lastModificationDate")};
    });
}

} // namespace

QBDatabaseObject* QBDatabaseObject::createFromRow(const QBClass& cls, QBDatabaseManager* manager,
                                                  QBDatabaseResultSet& row)
{
    const std::vector<int>& base = baseColumnsOf(row);
    // The registry's slot for the ID arrives while the ID's text and the object are made.
    const QBObjectRegistry::Place place = manager && base[1] >= 0
                                              ? manager->objects().prefetch(row.textViewAt(base[1]))
                                              : QBObjectRegistry::Place();
    QString ID = base[1] >= 0 ? row.stringToKeepAt(base[1]) : row.stringForColumn(QStringLiteral("ID"));
    return createFromRow(cls, manager, row, std::move(ID), place);
}

QBDatabaseObject* QBDatabaseObject::createFromRow(const QBClass& cls, QBDatabaseManager* manager,
                                                  QBDatabaseResultSet& row, QString ID,
                                                  const QBObjectRegistry::Place& place)
{
    std::unique_ptr<QBDatabaseObject> made = instantiateIn(cls, manager);
    if (!made)
        return nullptr;
    const std::vector<int>& base = baseColumnsOf(row);
    made->sqlID_ = base[0] >= 0 ? row.int64At(base[0]) : row.int64ForColumn(QStringLiteral("sqlID"));
    made->ID_ = std::move(ID);
    made->lastModificationDate_ = base[2] >= 0 ? row.dateTimeAt(base[2])
                                               : row.dateTimeForColumn(QStringLiteral("lastModificationDate"));
    const bool missingID = made->ID_.isEmpty();
    QBDatabaseObject* object = nullptr;
    if (missingID) {
        made->ID_ = QB::uniqueID();
        object = adopt(std::move(made));
    } else {
        object = adopt(std::move(made), place);
    }
    {
        LoadingScope loading(object);
        object->readColumns(row);
    }
    if (missingID) {
        ++object->modificationsCount_; // the row gets its new ID at the next save
        object->noteSaveCandidate();
    }
    return object;
}

QBDatabaseObject* QBDatabaseObject::copyInDatabaseManager(QBDatabaseManager* manager)
{
    // A member copied before its holder: the holder takes the shadow made then, instead of
    // a second one under the same ID.
    QBObjectRegistry::Place place;
    if (manager && !ID_.isEmpty()) {
        QBDatabaseObject* made = manager->objects().objectForKey(QStringView(ID_), place);
        if (made && made->originalObject() == this)
            return made;
    }
    return copyInDatabaseManager(manager, place);
}

QBDatabaseObject* QBDatabaseObject::copyInDatabaseManager(QBDatabaseManager* manager, const QBObjectRegistry::Place& place)
{
    std::unique_ptr<QBDatabaseObject> made = counterpartIn(manager);
    if (!made)
        return nullptr;
    made->setOriginalObject(this);
    QBDatabaseObject* object = adopt(std::move(made), place);
    QBDatabaseManagerCopyTask::noteShadowMade(manager, *this);
    LoadingScope loading(object);
    object->takeValuesFrom(*this);
    return object;
}

QBDatabaseObject* QBDatabaseObject::objectWithSameIDIn(QBDatabaseManager& manager) const
{
    // Registered under its ID exactly while in its class's list (the manager keeps both
    // together). The original is alive while its manager is: asked for only through it.
    const auto registeredIn = [&manager](const QBDatabaseObject* object) {
        return object->databaseManager_ == &manager && object->classIndexPosition_ >= 0;
    };
    if (registeredIn(this))
        return const_cast<QBDatabaseObject*>(this);
    if (databaseManager_ && databaseManager_->originalDatabaseManager() == &manager) {
        if (QBDatabaseObject* original = originalObject(); original && registeredIn(original) && original->ID_ == ID_)
            return original;
    }
    return manager.objects().objectForKey(QStringView(ID_));
}

QBDatabaseObject* QBDatabaseObject::importInDatabaseManager(QBDatabaseManager* manager)
{
    // The registry's slot for the ID arrives while the counterpart is made.
    return importInDatabaseManager(manager, manager ? manager->objects().prefetch(QStringView(ID_))
                                                    : QBObjectRegistry::Place());
}

QBDatabaseObject* QBDatabaseObject::importInDatabaseManager(QBDatabaseManager* manager, const QBObjectRegistry::Place& place)
{
    std::unique_ptr<QBDatabaseObject> made = counterpartIn(manager);
    if (!made)
        return nullptr;
    made->beingImported_ = true;
    QBDatabaseObject* object = adoptAsNew(std::move(made), place);
    {
        LoadingScope loading(object);
        object->takeValuesFrom(*this);
    }
    object->beingImported_ = false;
    return object;
}

void QBDatabaseObject::registerForArchives(const QBClass& cls)
{
    const QBClass* target = &cls;
    QBKeyedUnarchiver::registerClass(cls, [target](QBKeyedUnarchiver& coder) -> QBRuntimeObject* {
        QBDatabaseManager* manager = coder.databaseManager();
        if (!manager) {
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCorrupt,
                                        QStringLiteral("Stored objects decode only into a database manager")));
            return nullptr;
        }
        std::unique_ptr<QBDatabaseObject> made = instantiateIn(*target, manager);
        if (!made)
            return nullptr;
        // A decoded object is new: never the archived identity.
        made->ID_ = QB::uniqueID();
        QBDatabaseObject* object = adoptAsNew(std::move(made));
        manager->noteDecodedObject(object);
        return object;
    });
}

QBDatabaseObject* QBDatabaseObject::duplicateInDatabaseManager(QBDatabaseManager* manager, QBError* error)
{
    if (!manager || !databaseManager_)
        return nullptr;
    // Everything the receiver encodes comes along: the tree it owns (a rule's
    // conditions and actions, an account's statements, checkbooks and cards).
    QList<const QBClass*> encoded;
    const QByteArray archive = databaseManager_->archivedDataWithRootObject(this, &encoded, error);
    if (archive.isEmpty())
        return nullptr;
    if (!encoded.contains(&objectClass()))
        encoded.prepend(&objectClass());
    return dynamic_cast<QBDatabaseObject*>(manager->unarchiveObjectWithData(archive, encoded, error));
}

bool QBDatabaseObject::countMutationKeepingUndo() const
{
    return databaseManager_ && databaseManager_->countMutationKeepingUndo();
}

void QBDatabaseObject::keepUndo(std::function<void()> action)
{
    databaseManager_->keepUndo(this, std::move(action));
}

void QBDatabaseObject::setID(const QString& ID)
{
    if (ID == ID_)
        return;
    const QString old = ID_;
    registerUndo([this, old]() { setID(old); });
    if (databaseManager_ && !ID_.isEmpty())
        databaseManager_->unregisterObject(this);
    ID_ = ID;
    if (databaseManager_ && !ID_.isEmpty())
        databaseManager_->registerObject(this);
    didChangeValueForKey("ID");
    addModification();
}

void QBDatabaseObject::setLastModificationDate(const QDateTime& date)
{
    if (date == lastModificationDate_ && date.isValid() == lastModificationDate_.isValid())
        return;
    const QDateTime old = lastModificationDate_;
    registerUndo([this, old]() { setLastModificationDate(old); });
    lastModificationDate_ = date;
    didChangeValueForKey("lastModificationDate");
}

void QBDatabaseObject::noteSaveCandidate()
{
    if (adopted_ && !saveCandidate_ && databaseManager_)
        databaseManager_->addSaveCandidate(this);
}

void QBDatabaseObject::setDeleted(bool deleted)
{
    if (deleted == deleted_)
        return;
    const bool old = deleted_;
    registerUndo([this, old]() { setDeleted(old); });
    deleted_ = deleted;
    noteSaveCandidate();
    didChangeValueForKey("deleted");
}

const QList<QBRuntimeObject*>& QBDatabaseObject::referringParameters() const
{
    static const QList<QBRuntimeObject*> none;
    return hasRare_ ? rare_->referringParameters : none;
}

void QBDatabaseObject::addReferringParameter(QBRuntimeObject* parameter)
{
    if (!parameter)
        return;
    QList<QBRuntimeObject*>& parameters = rareForWriting().referringParameters;
    if (!parameters.contains(parameter))
        parameters.append(parameter);
}

void QBDatabaseObject::removeReferringParameter(QBRuntimeObject* parameter)
{
    if (hasRare_)
        rare_->referringParameters.removeAll(parameter);
}

void QBDatabaseObject::addModification()
{
    if (loadingValues_)
        return;
    const bool undoing = databaseManager_ && databaseManager_->isUndoing();
    // At a limit the count stays: it says the object has changes until a save.
    if (modificationsCount_ != maximumModificationsCount && modificationsCount_ != -maximumModificationsCount)
        modificationsCount_ += undoing ? -1 : 1;
    noteSaveCandidate();
    if (sqlID_ != 0 && databaseManager_ && databaseManager_->shouldModifyLastModificationDates() && !undoing
        && !databaseManager_->isRedoing())
        setLastModificationDate(QBClock::nowToTheSecond());
    if (databaseManager_)
        databaseManager_->postObjectsDidChange();
}

void QBDatabaseObject::deleteObject(bool recordTombstone)
{
    if (deleted_ || beingDeleted_ || !shouldDelete())
        return;
    beingDeleted_ = true;
    deleteOwnedObjects(recordTombstone);
    beingDeleted_ = false;
    setDeleted(true);
    if (recordTombstone && databaseManager_)
        databaseManager_->addDeletedID(ID_);
    // Each parameter leaves the list as it lets go of this object.
    const QList<QBRuntimeObject*> parameters = referringParameters();
    for (QBRuntimeObject* parameter : parameters)
        parameter->setValueForKey(QVariant(), QStringLiteral("object"));
}

void QBDatabaseObject::deleteChild(QBDatabaseObject* child, const QString& parentKeyPath, bool recordTombstone)
{
    if (!child)
        return;
    if (!beingImported_)
        child->deleteObject(recordTombstone);
    else if (databaseManager_)
        databaseManager_->requestParentPresenceForObject(child, parentKeyPath);
}

QString QBDatabaseObject::insertStatement(const QBStoredClass& cls)
{
    return textsFor(cls).insert;
}

QString QBDatabaseObject::updateStatement(const QBStoredClass& cls)
{
    return textsFor(cls).update;
}

QString QBDatabaseObject::deleteStatement(const QBStoredClass& cls)
{
    return textsFor(cls).remove;
}

QList<QBDatabaseChange> QBDatabaseObject::computeChanges()
{
    QList<QBDatabaseChange> changes;
    appendChanges(changes);
    return changes;
}

void QBDatabaseObject::appendChanges(QList<QBDatabaseChange>& changes)
{
    const QBStoredClass& cls = storedClass();
    if (deleted_) {
        if (sqlID_ > 0) {
            const qint64 sqlID = sqlID_;
            changes.append(QBDatabaseChange(deleteStatement(cls), [sqlID](QBDatabaseQuery& query) {
                query.setInt64(sqlID, QStringLiteral("sqlID"));
            }));
            sqlID_ = -1;
        }
    } else if (sqlID_ < 1) {
        QBDatabaseChange change(insertStatement(cls), prepareBlock());
        change.setObject(this);
        changes.append(std::move(change));
    } else if (modificationsCount_ != 0) {
        const qint64 sqlID = sqlID_;
        QBDatabaseBinder binder = prepareBlock();
        QBDatabaseChange change(updateStatement(cls), [sqlID, binder = std::move(binder)](QBDatabaseQuery& query) {
            static const int sqlIDKey = 0;
            const std::vector<int>& indexes
                = query.indexesForParameters(&sqlIDKey, [] { return QStringList{QStringLiteral("sqlID")}; });
            query.setInt64(sqlID, indexes[0]);
            binder(query);
        });
        change.setUpdatedClass(&cls);
        changes.append(std::move(change));
    }
    if (modificationsCount_ != 0)
        modificationsCount_ = 0;
}

QVariant QBDatabaseObject::valueForColumn(const QBStoredColumn& column) const
{
    return valueForColumn(column, objectClass().property(column.propertyName()));
}

QVariant QBDatabaseObject::valueForColumn(const QBStoredColumn& column, const QBProperty* property) const
{
    if (!property) {
        if (column.encoding == QBColumnEncoding::Class)
            return objectClass().name();
        qCWarning(lcQBStore) << "No property" << column.propertyName() << "in" << objectClass().name();
        return {};
    }
    QVariant value = property->get(*this);
    if (column.encoding == QBColumnEncoding::Reference) {
        if (value.metaType() == QMetaType::fromType<QString>())
            return value;
        QBRuntimeObject* referenced = qbUnwrap(value);
        const QBDatabaseObject* object = referenced ? asDatabaseObject(referenced) : nullptr;
        return object ? QVariant(object->ID()) : QVariant();
    }
    return value;
}

void QBDatabaseObject::setValueForColumn(const QBStoredColumn& column, const QVariant& value)
{
    setValueForColumn(column, objectClass().property(column.propertyName()), value);
}

void QBDatabaseObject::setValueForColumn(const QBStoredColumn& column, const QBProperty* property, const QVariant& value)
{
    if (!property || property->isReadOnly()) {
        if (column.encoding != QBColumnEncoding::Class)
            qCWarning(lcQBStore) << "No settable property" << column.propertyName() << "in" << objectClass().name();
        return;
    }
    // Only optional decimals and durations take another form than the value's.
    QVariant converted;
    if (column.encoding == QBColumnEncoding::Decimal
        && property->type == QMetaType::fromType<std::optional<QBDecimal>>()) {
        const QBDecimal* decimal = decimalIn(value);
        converted = QVariant::fromValue(decimal ? std::optional<QBDecimal>(*decimal) : std::nullopt);
    }
    if (column.encoding == QBColumnEncoding::Duration
        && property->type == QMetaType::fromType<std::optional<QBDuration>>())
        converted = QVariant::fromValue(durationIn(value));
    if (!property->set(*this, converted.isValid() ? converted : value))
        qCWarning(lcQBStore) << "Column" << column.name << "of" << objectClass().name()
                             << "holds a value its property does not take";
}

QBDatabaseBinder QBDatabaseObject::prepareBlock() const
{
    const QBStoredClass& cls = storedClass();
    QBBoundRow row;
    row.begin();
    row.appendText(ID_);
    row.appendText(QBDatabaseQuery::dateTimeText(lastModificationDate_));
    for (const ColumnBind& bind : columnBindsFor(cls)) {
        if (!appendBoundColumn(row, bind, *this))
            appendColumn(row, *bind.column, valueForColumn(*bind.column, bind.property));
    }
    QBDatabaseBinder binder = QBPackedRow::binderFor(&cls, row);
    row.end();
    return binder;
}

namespace {

// How readColumns fills one column of a class: the property, and whether the
// value read for the column's encoding goes to the property's setter in its
// own type (Exact; PlainDecimal: a decimal into a property that is not
// optional) or through a QVariant.
struct ColumnFill {
    enum Mode : quint8 { Variant, Exact, PlainDecimal };
    const QBStoredColumn* column = nullptr;
    const QBProperty* property = nullptr;
    qsizetype position = 0; // among the class's columns
    Mode mode = Variant;
};

template <class V>
bool takesExactly(const QBProperty* property)
{
    return property && property->setExact && property->type == QMetaType::fromType<V>();
}

// What a NULL decimal column gives the property: a plain decimal keeps a
// missing value as not-a-number (an empty value would read as zero).
QVariant missingDecimal(const QBProperty& property)
{
    if (property.type == QMetaType::fromType<QBDecimal>())
        return QVariant::fromValue(QBDecimal::notANumber());
    return {};
}

// The fills of the columns a class reads itself (Read not by the class), in order.
std::vector<ColumnFill> columnFillsOf(const QBStoredClass& cls)
{
    std::vector<ColumnFill> fills;
    forEachGenericColumn(cls, QBStoredAspect::Read, [&](const QBStoredColumn& column, const QBProperty* property, qsizetype i) {
        if (column.encoding == QBColumnEncoding::Custom)
            return;
        ColumnFill fill;
        fill.column = &column;
        fill.property = property;
        fill.position = i;
        bool exact = false;
        switch (column.encoding) {
        case QBColumnEncoding::Bool:
            exact = takesExactly<bool>(fill.property);
            break;
        case QBColumnEncoding::Int:
            exact = takesExactly<qint32>(fill.property);
            break;
        case QBColumnEncoding::Int64:
            exact = takesExactly<qlonglong>(fill.property);
            break;
        case QBColumnEncoding::Double:
            exact = takesExactly<double>(fill.property);
            break;
        case QBColumnEncoding::String:
            exact = takesExactly<QString>(fill.property);
            break;
        case QBColumnEncoding::Data:
            exact = takesExactly<QByteArray>(fill.property);
            break;
        case QBColumnEncoding::Date:
        case QBColumnEncoding::DateTime:
            exact = takesExactly<QDateTime>(fill.property);
            break;
        case QBColumnEncoding::Decimal:
            exact = takesExactly<std::optional<QBDecimal>>(fill.property);
            if (!exact && takesExactly<QBDecimal>(fill.property))
                fill.mode = ColumnFill::PlainDecimal;
            break;
        default:
            break;
        }
        if (exact)
            fill.mode = ColumnFill::Exact;
        fills.push_back(fill);
    });
    return fills;
}

const std::vector<ColumnFill>& columnFillsFor(const QBStoredClass& cls)
{
    return planOfClass<std::vector<ColumnFill>, &columnFillsOf>(cls);
}

} // namespace

void QBDatabaseObject::readColumns(QBDatabaseResultSet& row)
{
    const QBStoredClass& cls = storedClass();
    // Each column's index in this result, resolved once per class (a column the
    // result lacks, -1, reads by name: logged, and its default).
    const std::vector<int>& indexes = row.indexesForColumns(&cls, [&cls] {
        QStringList names;
        for (const QBStoredColumn& column : cls.storedColumns())
            names.append(column.name);
        return names;
    });
    for (const ColumnFill& fill : columnFillsFor(cls)) {
        const QBStoredColumn& column = *fill.column;
        const QBProperty* property = fill.property;
        const int index = indexes[size_t(fill.position)];
        auto setValueForColumn = [this, property](const QBStoredColumn& c, const QVariant& value) {
            this->setValueForColumn(c, property, value);
        };
        // A value of the property's own type goes to its setter as it is.
        auto setExactValue = [this, property, &column, &fill](const auto& value) {
            if (fill.mode == ColumnFill::Exact)
                property->setExact(*this, &value);
            else
                this->setValueForColumn(column, property, QVariant::fromValue(value));
        };
        const QString& name = column.name;
        switch (column.encoding) {
        case QBColumnEncoding::Custom:
            break;
        case QBColumnEncoding::Duration: {
            const std::optional<QBDuration> duration = row.durationForColumn(name);
            setValueForColumn(column, duration ? QVariant::fromValue(*duration) : QVariant());
            break;
        }
        case QBColumnEncoding::Bool:
            setExactValue(index >= 0 ? row.boolAt(index) : row.boolForColumn(name));
            break;
        case QBColumnEncoding::Int:
            setExactValue(index >= 0 ? row.intAt(index) : row.intForColumn(name));
            break;
        case QBColumnEncoding::Int64:
            setExactValue(qlonglong(index >= 0 ? row.int64At(index) : row.int64ForColumn(name)));
            break;
        case QBColumnEncoding::Double:
            setExactValue(index >= 0 ? row.doubleAt(index) : row.doubleForColumn(name));
            break;
        case QBColumnEncoding::String:
            setExactValue(index >= 0 ? row.stringToKeepAt(index) : row.stringForColumn(name));
            break;
        case QBColumnEncoding::Data:
            setExactValue(index >= 0 ? row.dataAt(index) : row.dataForColumn(name));
            break;
        case QBColumnEncoding::Date:
            setExactValue(index >= 0 ? row.dateAt(index) : row.dateForColumn(name));
            break;
        case QBColumnEncoding::DateTime:
            setExactValue(index >= 0 ? row.dateTimeAt(index) : row.dateTimeForColumn(name));
            break;
        case QBColumnEncoding::Decimal: {
            const std::optional<QBDecimal> decimal = index >= 0 ? row.decimalNumberAt(index) : row.decimalNumberForColumn(name);
            if (fill.mode == ColumnFill::Exact)
                property->setExact(*this, &decimal);
            else if (fill.mode == ColumnFill::PlainDecimal) {
                // NULL is a missing amount, as written ("NaN"), never zero.
                const QBDecimal value = decimal ? *decimal : QBDecimal::notANumber();
                property->setExact(*this, &value);
            } else
                setValueForColumn(column, decimal ? QVariant::fromValue(*decimal) : missingDecimal(*property));
            break;
        }
        case QBColumnEncoding::Image:
            setValueForColumn(column, row.imageForColumn(name));
            break;
        case QBColumnEncoding::Color:
            setValueForColumn(column, index >= 0 ? row.colorAt(index) : row.colorForColumn(name));
            break;
        case QBColumnEncoding::JSON:
            setValueForColumn(column, index >= 0 ? row.JSONObjectAt(index) : row.JSONObjectForColumn(name));
            break;
        case QBColumnEncoding::Constant:
            setValueForColumn(column, QVariant::fromValue(index >= 0 ? row.constantAt(index) : row.constantForColumn(name)));
            break;
        case QBColumnEncoding::Class:
            if (property)
                setValueForColumn(column, QBDatabaseResultSet::classNameFromText(index >= 0 ? row.stringAt(index)
                                                                                             : row.stringForColumn(name)));
            break;
        case QBColumnEncoding::Reference: {
            if (!databaseManager_)
                break;
            // An object read before this row is found from SQLite's bytes; only a
            // reference that must wait for its object becomes a text.
            if (index >= 0) {
                const QUtf8StringView bytes = row.textViewAt(index);
                if (bytes.isEmpty())
                    break;
                if (QBDatabaseObject* target = databaseManager_->objects().objectForKey(bytes)) {
                    LoadingScope loading(this);
                    setValueForColumn(column, qbWrap(target));
                    break;
                }
            }
            const QString referenced = index >= 0 ? row.stringAt(index) : row.stringForColumn(name);
            if (referenced.isEmpty())
                break;
            const QBStoredColumn* stored = &column;
            databaseManager_->requestObjectWithID(referenced, [this, stored, property](QBDatabaseObject* target) {
                LoadingScope loading(this);
                this->setValueForColumn(*stored, property, qbWrap(target));
            });
            break;
        }
        }
    }
}

namespace {

// Hands the source's value of the property to this object's setter in its own type. Values
// that fit are held on the stack: a QVariant would be made and, for most types, allocated
// for every column of every object copied.
void passExactValue(const QBProperty& property, const QBRuntimeObject& source, QBRuntimeObject& target)
{
    // A getter by reference lends its own value: the setter copies it before it acts.
    if (property.getAddress) {
        property.setExact(target, property.getAddress(source));
        return;
    }
    struct alignas(std::max_align_t) Scratch {
        unsigned char bytes[64];
    };
    const QMetaType type = property.type;
    if (type.sizeOf() > qsizetype(sizeof(Scratch)) || type.alignOf() > qsizetype(alignof(Scratch))) {
        QVariant value(type);
        property.getExact(source, value.data());
        property.setExact(target, value.constData());
        return;
    }
    Scratch scratch;
    type.construct(&scratch);
    property.getExact(source, &scratch);
    property.setExact(target, &scratch);
    type.destruct(&scratch);
}

} // namespace

namespace {

// How a copy between objects of one class takes one column: a plain value from getter
// to setter in one call of the property's own (Direct) or parked in its own type between
// the two (Exact), without a QVariant either way, or through the getter's QVariant (a
// reference is then resolved by its ID).
struct ColumnCopy {
    enum Mode : quint8 { Direct, Exact, Variant };
    const QBStoredColumn* column = nullptr;
    const QBProperty* property = nullptr;
    Mode mode = Variant;
};

// The copies of the columns the generic copy takes (Copy not by the class), in order: from
// a source of the object's own class, without those its class takes itself in typed code,
// and from a source of another class; a class column without a property names the class,
// which the copy has already.
struct ColumnCopies {
    std::vector<ColumnCopy> ofOwnClass;
    std::vector<ColumnCopy> ofOtherClass;
};

ColumnCopies columnCopiesOf(const QBStoredClass& cls, const QBDatabaseObject& object)
{
    const QStringList& takenByClass = object.columnsTakenByClass();
    ColumnCopies copies;
    forEachGenericColumn(cls, QBStoredAspect::Copy, [&](const QBStoredColumn& column, const QBProperty* property, qsizetype) {
        if (column.encoding == QBColumnEncoding::Class && !property)
            return;
        const bool exact = property && column.encoding != QBColumnEncoding::Reference
                           && property->kind == QBProperty::Kind::Value && property->getExact && property->setExact;
        const ColumnCopy::Mode mode = !exact                ? ColumnCopy::Variant
                                      : property->copyValue ? ColumnCopy::Direct
                                                            : ColumnCopy::Exact;
        copies.ofOtherClass.push_back({&column, property, mode});
        if (!takenByClass.contains(column.name))
            copies.ofOwnClass.push_back({&column, property, mode});
    });
    return copies;
}

// Whether the column is a reference whose getter answers its object, and answers none.
bool isUnsetReference(const ColumnCopy& copy, const QBDatabaseObject& source)
{
    return copy.column->encoding == QBColumnEncoding::Reference && copy.property && copy.property->getObject
           && !copy.property->getObject(source);
}

// The object answers for its class, whose plan it is.
const ColumnCopies& columnCopiesFor(const QBDatabaseObject& object)
{
    return planOfClass<ColumnCopies, &columnCopiesOf>(object.storedClass(), object);
}

} // namespace

void QBDatabaseObject::takeValuesFrom(const QBDatabaseObject& source)
{
    const auto take = [this](const QBStoredColumn& column, const QBProperty* property, const QVariant& value) {
        if (column.encoding != QBColumnEncoding::Reference) {
            setValueForColumn(column, property, value);
            return;
        }
        const QString referenced = value.toString();
        if (referenced.isEmpty() || !databaseManager_)
            return;
        // A target registered already is answered at once, as the request would be,
        // without queuing a block for it.
        if (QBDatabaseObject* target = databaseManager_->objects().objectForKey(QStringView(referenced))) {
            LoadingScope loading(this);
            setValueForColumn(column, property, qbWrap(target));
            return;
        }
        const QBStoredColumn* stored = &column;
        databaseManager_->requestObjectWithID(referenced, [this, stored, property](QBDatabaseObject* target) {
            LoadingScope loading(this);
            setValueForColumn(*stored, property, qbWrap(target));
        });
    };
    const ColumnCopies& copies = columnCopiesFor(*this);
    if (&source.objectClass() == &objectClass()) {
        for (const ColumnCopy& copy : copies.ofOwnClass) {
            switch (copy.mode) {
            case ColumnCopy::Direct:
                copy.property->copyValue(source, *this);
                break;
            case ColumnCopy::Exact:
                passExactValue(*copy.property, source, *this);
                break;
            case ColumnCopy::Variant:
                // No object referenced is no ID: nothing to take, and no QVariant made to learn it.
                if (isUnsetReference(copy, source))
                    break;
                take(*copy.column, copy.property, source.valueForColumn(*copy.column, copy.property));
                break;
            }
        }
        return;
    }
    // A source of another class reads each column the way its own class does.
    for (const ColumnCopy& copy : copies.ofOtherClass)
        take(*copy.column, copy.property, source.valueForColumn(*copy.column));
}

const QStringList& QBDatabaseObject::columnsTakenByClass() const
{
    static const QStringList none;
    return none;
}

QString QBDatabaseObject::synchronizationDescription() const
{
    return QStringLiteral("%1 %2").arg(objectClass().name(), ID_);
}

namespace {

// Texts and numbers compare as values; an empty text is no text.
QVariant comparable(const QBStoredColumn& column, const QVariant& value)
{
    switch (column.encoding) {
    case QBColumnEncoding::String:
        return value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
    case QBColumnEncoding::Decimal: {
        const QBDecimal* decimal = decimalIn(value);
        return decimal ? QVariant::fromValue(*decimal) : QVariant();
    }
    case QBColumnEncoding::Duration: {
        const std::optional<QBDuration> duration = durationIn(value);
        return duration ? QVariant::fromValue(*duration) : QVariant();
    }
    case QBColumnEncoding::Constant:
        return value.value<const QBConstant*>() ? value : QVariant();
    default:
        return value;
    }
}

QBSynchronizationChange::DescriptionBlock describerOf(const QBStoredColumn& column)
{
    if (column.describe) {
        QBStoredColumn::Describer describe = column.describe;
        return [describe](QBDatabaseObject*, const QVariant& value) { return describe(value); };
    }
    if (column.encoding == QBColumnEncoding::Constant) {
        return [](QBDatabaseObject*, const QVariant& value) {
            const QBConstant* constant = value.value<const QBConstant*>();
            return constant ? constant->description() : QString();
        };
    }
    if (column.encoding == QBColumnEncoding::Duration) {
        return [](QBDatabaseObject*, const QVariant& value) {
            return value.canConvert<QBDuration>() ? value.value<QBDuration>().description() : QString();
        };
    }
    return {};
}

QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return png;
}

QVariant present(const QVariant& value, bool isPresent)
{
    return isPresent ? value : QVariant();
}

} // namespace

QString QBDatabaseObject::keyOfSetter(const QBClass& cls, const QByteArray& setterIdentity)
{
    const QBProperty* property = cls.propertySetBy(setterIdentity);
    if (!property)
        qFatal("A setter of %s names no declared property", qPrintable(cls.name()));
    return property->name;
}

QBSynchronizationChangePtr QBDatabaseObject::compareColumn(const QBStoredColumn& column, QBDatabaseObject* other)
{
    const QBProperty* property = objectClass().property(column.propertyName());
    if (!property || column.encoding == QBColumnEncoding::Class)
        return nullptr;
    const QBProperty* otherProperty = other ? other->objectClass().property(column.propertyName()) : nullptr;
    const QVariant value = property->get(*this);
    const QVariant otherValue = otherProperty ? otherProperty->get(*other) : QVariant();
    const QBStoredColumn* stored = &column;
    const auto assign = [stored](QBDatabaseObject* target, const QVariant& assigned) {
        if (target)
            target->setValueForColumn(*stored, assigned);
    };
    const QString& label = column.synchronizationLabel;
    switch (column.encoding) {
    case QBColumnEncoding::Bool:
        return QBSynchronizationChange::compareBool(value.toBool(), this, otherValue.toBool(), other, label,
                                                    [assign](QBDatabaseObject* t, bool v) { assign(t, v); });
    case QBColumnEncoding::Int:
        return QBSynchronizationChange::compareInt(value.toInt(), this, otherValue.toInt(), other, label,
                                                   [assign](QBDatabaseObject* t, qint32 v) { assign(t, v); });
    case QBColumnEncoding::Int64:
        return QBSynchronizationChange::compareInt64(value.toLongLong(), this, otherValue.toLongLong(), other, label,
                                                     [assign](QBDatabaseObject* t, qint64 v) { assign(t, v); });
    case QBColumnEncoding::Double:
        return QBSynchronizationChange::compareDouble(value.toDouble(), this, otherValue.toDouble(), other, label,
                                                      [assign](QBDatabaseObject* t, double v) { assign(t, v); });
    case QBColumnEncoding::Date:
    case QBColumnEncoding::DateTime:
        return QBSynchronizationChange::compareDate(
            value.toDateTime(), this, otherValue.toDateTime(), other, label,
            [assign](QBDatabaseObject* t, const QDateTime& v) { assign(t, v.isValid() ? QVariant(v) : QVariant()); });
    case QBColumnEncoding::Image:
        return QBSynchronizationChange::compareImage(
            value.value<QImage>(), this, otherValue.value<QImage>(), other, label,
            [assign](QBDatabaseObject* t, const QImage& v) { assign(t, v); }, QSize(24, 24));
    case QBColumnEncoding::Color:
        return QBSynchronizationChange::compareColor(
            value.value<QColor>(), this, otherValue.value<QColor>(), other, label,
            [assign](QBDatabaseObject* t, const QColor& v) { assign(t, v); });
    case QBColumnEncoding::Reference:
        return QBSynchronizationChange::compareReference(
            qbUnwrap<QBDatabaseObject>(value), this, qbUnwrap<QBDatabaseObject>(otherValue), other, label,
            [assign](QBDatabaseObject* t, QBDatabaseObject* v) { assign(t, qbWrap(v)); });
    default:
        break;
    }
    const QBSynchronizationChange::DescriptionBlock describe = describerOf(column);
    if (describe)
        return QBSynchronizationChange::compareValue(comparable(column, value), this, comparable(column, otherValue),
                                                     other, label, assign, describe);
    return QBSynchronizationChange::compareValue(comparable(column, value), this, comparable(column, otherValue),
                                                 other, label, assign);
}

QBSynchronizationChangeList QBDatabaseObject::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes;
    if (!other)
        return changes;
    for (const QBStoredColumn& column : storedClass().storedColumns()) {
        if (!column.isGeneric(QBStoredAspect::Compare) || column.synchronizationLabel.isEmpty())
            continue;
        if (QBSynchronizationChangePtr change = compareColumn(column, other))
            changes.append(std::move(change));
    }
    return changes;
}

void QBDatabaseObject::encodeWithCoder(QBKeyedArchiver& coder) const
{
    // A duplicate admits exactly the classes its archive holds.
    if (QBDatabaseManager* manager = coder.databaseManager())
        manager->noteEncodedClass(objectClass());
    const QBStoredClass& cls = storedClass();
    const QList<QBStoredColumn>& columns = cls.storedColumns();
    const std::vector<const QBProperty*>& properties = cls.columnProperties();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QBStoredColumn& column = columns.at(i);
        const QBProperty* property = properties[size_t(i)];
        if (!column.isGeneric(QBStoredAspect::Encode) || column.archiveKey.isEmpty() || !property)
            continue;
        const QString& key = column.archiveKey;
        const QVariant value = valueForColumn(column, property);
        switch (column.encoding) {
        case QBColumnEncoding::Bool:
            coder.encodeBool(value.toBool(), key);
            break;
        case QBColumnEncoding::Int:
            coder.encodeInt(value.toInt(), key);
            break;
        case QBColumnEncoding::Int64:
            coder.encodeInt64(value.toLongLong(), key);
            break;
        case QBColumnEncoding::Double:
            coder.encodeDouble(value.toDouble(), key);
            break;
        case QBColumnEncoding::String:
        case QBColumnEncoding::Reference:
            coder.encodeObject(present(value.toString(), !value.toString().isNull()), key);
            break;
        case QBColumnEncoding::Data:
            coder.encodeObject(present(value.toByteArray(), !value.toByteArray().isNull()), key);
            break;
        case QBColumnEncoding::Date:
        case QBColumnEncoding::DateTime:
            coder.encodeObject(present(value.toDateTime(), value.toDateTime().isValid()), key);
            break;
        case QBColumnEncoding::Decimal: {
            const QBDecimal* decimal = decimalIn(value);
            coder.encodeObject(decimal ? QVariant::fromValue(*decimal) : QVariant(), key);
            break;
        }
        case QBColumnEncoding::Color: {
            // Colours travel in their stored text form.
            const QColor color = value.value<QColor>();
            coder.encodeObject(present(QBDatabaseQuery::colorText(color), color.isValid()), key);
            break;
        }
        case QBColumnEncoding::Constant: {
            // Constants travel in their stored form ("Class.Name").
            const QBConstant* constant = value.value<const QBConstant*>();
            coder.encodeObject(constant ? QVariant(constant->ID()) : QVariant(), key);
            break;
        }
        case QBColumnEncoding::Duration: {
            QVariant encoded;
            if (const std::optional<QBDuration> duration = durationIn(value)) {
                QVariantMap map;
                duration->encodeWithCoder(map);
                encoded = map;
            }
            coder.encodeObject(encoded, key);
            break;
        }
        case QBColumnEncoding::Image: {
            const QByteArray png = pngOf(value.value<QImage>());
            coder.encodeObject(present(png, !png.isEmpty()), key);
            break;
        }
        case QBColumnEncoding::JSON:
            coder.encodeObject(value, key);
            break;
        case QBColumnEncoding::Class:
        case QBColumnEncoding::Custom:
            break;
        }
    }
}

void QBDatabaseObject::initWithCoder(QBKeyedUnarchiver& coder)
{
    LoadingScope loading(this);
    const QBStoredClass& cls = storedClass();
    const QList<QBStoredColumn>& columns = cls.storedColumns();
    const std::vector<const QBProperty*>& properties = cls.columnProperties();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QBStoredColumn& column = columns.at(i);
        const QBProperty* property = properties[size_t(i)];
        if (!column.isGeneric(QBStoredAspect::Decode) || column.archiveKey.isEmpty() || !property)
            continue;
        const QString& key = column.archiveKey;
        QVariant value;
        switch (column.encoding) {
        case QBColumnEncoding::Bool:
            value = coder.decodeBool(key);
            break;
        case QBColumnEncoding::Int:
            value = coder.decodeInt(key);
            break;
        case QBColumnEncoding::Int64:
            value = qlonglong(coder.decodeInt64(key));
            break;
        case QBColumnEncoding::Double:
            value = coder.decodeDouble(key);
            break;
        case QBColumnEncoding::String:
            value = coder.decodeString(key);
            break;
        case QBColumnEncoding::Data:
            value = coder.decodeData(key);
            break;
        case QBColumnEncoding::Date:
        case QBColumnEncoding::DateTime: {
            const QDateTime date = coder.decodeDate(key);
            value = present(date, date.isValid());
            break;
        }
        case QBColumnEncoding::Decimal: {
            const QBDecimal decimal = coder.decodeDecimal(key);
            // A plain decimal keeps a missing value as not-a-number (an empty
            // value would read as zero); an optional one becomes none.
            const bool optional = property->type == QMetaType::fromType<std::optional<QBDecimal>>();
            value = optional ? present(QVariant::fromValue(decimal), !decimal.isNaN()) : QVariant::fromValue(decimal);
            break;
        }
        case QBColumnEncoding::Color: {
            const QString text = coder.decodeString(key);
            value = text.isEmpty() ? QColor() : QBDatabaseResultSet::colorFromText(text);
            break;
        }
        case QBColumnEncoding::Constant: {
            const QString text = coder.decodeString(key);
            value = QVariant::fromValue(text.isEmpty() ? nullptr : QBDatabaseResultSet::constantFromText(text));
            break;
        }
        case QBColumnEncoding::Duration: {
            const QVariantMap map = coder.decodeDictionary(key);
            value = map.isEmpty() ? QVariant() : QVariant::fromValue(QBDuration::initWithCoder(map));
            break;
        }
        case QBColumnEncoding::Image:
            // Archives come from the clipboard and from peers: checked as a stored blob is.
            value = QBDatabaseResultSet::imageFromData(coder.decodeData(key), "PNG");
            break;
        case QBColumnEncoding::JSON:
            value = coder.decodeObject(key);
            break;
        case QBColumnEncoding::Reference: {
            const QString referenced = coder.decodeString(key);
            QBDatabaseManager* manager = coder.databaseManager();
            if (referenced.isEmpty() || !manager)
                continue;
            const QBStoredColumn* stored = &column;
            QBWeakPointer<QBDatabaseObject> self(this);
            manager->requestObjectWithID(referenced, [self, stored](QBDatabaseObject* target) {
                if (QBDatabaseObject* object = self.get()) {
                    LoadingScope loading(object);
                    object->setValueForColumn(*stored, qbWrap(target));
                }
            });
            continue;
        }
        case QBColumnEncoding::Class:
        case QBColumnEncoding::Custom:
            continue;
        }
        setValueForColumn(column, property, value);
    }
}

void QBDatabaseObject::commitChangesToOriginalDatabaseManager()
{
    if (QBDatabaseObject* original = originalObject()) {
        if (deleted_) {
            original->deleteObject();
            setOriginalObject(nullptr);
        } else if (modificationsCount_ != 0) {
            // Applying the unchanged choice keeps this object's values, which
            // writes them into the counterpart through its own setters.
            for (const QBSynchronizationChangePtr& change : compareWithObject(original))
                change->applyChoice();
            modificationsCount_ = 0;
        }
        return;
    }
    if (deleted_ || !databaseManager_)
        return;
    QBDatabaseManager* original = databaseManager_->originalDatabaseManager();
    if (!original)
        return;
    // The lookup's place registers the new row: its ID is hashed once.
    QBObjectRegistry::Place place;
    const QBDatabaseObject* held = original->objects().objectForKey(QStringView(ID_), place);
    if (!held || held->isDeleted())
        setOriginalObject(importInDatabaseManager(original, place));
}
