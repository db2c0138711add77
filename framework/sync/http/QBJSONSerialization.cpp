/*
 * Converts between JSON text and QVariant trees. For reading, the nlohmann parser calls
 * VariantBuilder for each value it meets, and the builder assembles containers on its own stack; a
 * callback that returns false stops the parse. For writing, write() descends through the value and
 * appends UTF-8 text to one buffer. Both directions limit the depth and report failures as QBError
 * in the same domain.
 */
#include "sync/http/QBJSONSerialization.h"

#include "platform/QBDecimal.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

// Builds values as the parser meets them; its own stack, bounded in depth.
class VariantBuilder : public nlohmann::json_sax<json> {
public:
    bool null() override { return add(QVariant()); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(qint64(value)); }
    // Non-negative integers arrive here. They become qint64 where they fit, so that small numbers
    // have one type whatever their sign: 9223372036854775807 is still qint64, 9223372036854775808
    // becomes quint64.
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= number_unsigned_t(std::numeric_limits<qint64>::max()))
            return add(qint64(value));
        return add(quint64(value));
    }
    // Works from the literal text, so 0.1 becomes a decimal without first being rounded to a
    // double. The parser also sends integers too large for 64 bits here. The double serves only
    // when the decimal cannot be made.
    bool number_float(number_float_t value, const string_t& literal) override
    {
        bool ok = false;
        const QBDecimal decimal = QBDecimal::fromString(QString::fromStdString(literal), &ok);
        if (ok && !decimal.isNaN())
            return add(QVariant::fromValue(decimal));
        if (std::isfinite(value))
            return add(double(value));
        return fail(QBJSONSerialization::ParseError, QStringLiteral("Number out of range: %1")
                                                        .arg(QString::fromStdString(literal.substr(0, 40))));
    }
    bool string(string_t& value) override { return add(QString::fromStdString(value)); }
    bool binary(binary_t&) override { return fail(QBJSONSerialization::ParseError, QStringLiteral("Binary value")); }
    bool start_object(std::size_t) override { return open(true); }
    // Kept in the object's own frame, so it survives while a nested container is built above it.
    bool key(string_t& value) override
    {
        stack_.back().key = QString::fromStdString(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& exception) override
    {
        // The first error wins; one already recorded is not overwritten.
        if (error_.isNull()) {
            error_ = QBError(QBJSONSerialization::QBJSONErrorDomain, QBJSONSerialization::ParseError,
                             QStringLiteral("Invalid JSON at byte %1: %2")
                                 .arg(position)
                                 .arg(QString::fromUtf8(exception.what())));
        }
        return false;
    }

    const QVariant& result() const { return result_; }
    const QBError& error() const { return error_; }

private:
    // A container still being read. Only list or map is filled, depending on isObject, and key
    // names the member whose value comes next.
    struct Frame {
        bool isObject = false;
        QVariantList list;
        QVariantMap map;
        QString key;
    };

    bool open(bool isObject)
    {
        // Checked before the push, so the stack never holds more than QBJSONMaximumDepth frames.
        if (int(stack_.size()) >= QBJSONSerialization::QBJSONMaximumDepth)
            return fail(QBJSONSerialization::DepthError, QStringLiteral("JSON nested deeper than %1 levels")
                                                             .arg(QBJSONSerialization::QBJSONMaximumDepth));
        stack_.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    // The frame is popped before add(), so that the finished container lands in its parent, or in
    // result_ when it was the outermost. For [1,{"a":2}] the map {a: 2} is closed first and
    // appended after 1, then the list becomes the result.
    bool close()
    {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        return add(frame.isObject ? QVariant(std::move(frame.map)) : QVariant(std::move(frame.list)));
    }

    bool add(QVariant value)
    {
        if (stack_.empty()) {
            result_ = std::move(value);
            return true;
        }
        // insert() replaces an existing entry, so the last of several equal keys counts:
        // {"a":1,"a":2} gives a = 2.
        Frame& top = stack_.back();
        if (top.isObject)
            top.map.insert(top.key, std::move(value));
        else
            top.list.append(std::move(value));
        return true;
    }

    bool fail(int code, const QString& message)
    {
        error_ = QBError(QBJSONSerialization::QBJSONErrorDomain, code, message);
        return false;
    }

    std::vector<Frame> stack_;
    QVariant result_;
    QBError error_;
};

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char byte : text.toUtf8()) {
        // char may be signed; without the cast, the bytes of a non-ASCII character could be
        // negative and be taken for control characters below 0x20. As it is, they are copied
        // unchanged.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20)
                out += "\\u00" + QByteArray::number(c, 16).rightJustified(2, '0');
            else
                out += char(c);
        }
    }
    out += '"';
}

// Appends as it goes, so after a failure the buffer holds a fragment; dataWithJSONObject() then
// discards it. The outermost value has depth 0, and a number inside QBJSONMaximumDepth containers
// still passes.
bool write(QByteArray& out, const QVariant& value, int depth, QBError* error)
{
    auto unsupported = [error](const QString& message) {
        QBError::set(error, QBJSONSerialization::QBJSONErrorDomain, QBJSONSerialization::UnsupportedValueError,
                     message);
        return false;
    };
    if (depth > QBJSONSerialization::QBJSONMaximumDepth)
        return unsupported(QStringLiteral("Value nested too deeply"));
    // Compared by meta type before the switch, because the ID of a custom type is assigned at run
    // time and cannot be a case label.
    if (value.metaType() == QMetaType::fromType<QBDecimal>()) {
        const QBDecimal decimal = value.value<QBDecimal>();
        if (decimal.isNaN())
            return unsupported(QStringLiteral("Not-a-number has no JSON form"));
        out += decimal.toString().toLatin1();
        return true;
    }
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += "null";
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        out += QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += QByteArray::number(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return unsupported(QStringLiteral("A non-finite number has no JSON form"));
        // 17 significant digits bring back the same double when read. 0.1 is written as
        // 0.10000000000000001, and 2.0 as 2, which reads back as an integer.
        out += QByteArray::number(number, 'g', 17);
        return true;
    }
    case QMetaType::QString:
        appendString(out, value.toString());
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out += '[';
        bool first = true;
        for (const QVariant& element : value.toList()) {
            if (!first)
                out += ',';
            first = false;
            if (!write(out, element, depth + 1, error))
                return false;
        }
        out += ']';
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Going through QVariantMap sorts the keys, so a hash too is written in a stable order.
        const QVariantMap map = value.toMap();
        out += '{';
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, it.key());
            out += ':';
            if (!write(out, it.value(), depth + 1, error))
                return false;
        }
        out += '}';
        return true;
    }
    // Dates, byte arrays and other types are refused, not turned into text. QBAnalytics::track()
    // therefore drops an event with such a property.
    default:
        return unsupported(QStringLiteral("A value of type %1 has no JSON form").arg(QString::fromLatin1(value.typeName())));
    }
}

} // namespace

std::optional<QVariant> QBJSONSerialization::JSONObjectWithData(const QByteArray& data, QBError* error)
{
    VariantBuilder builder;
    // The final true makes the parse strict: text after the first complete value is an error.
    const bool parsed = json::sax_parse(data.constBegin(), data.constEnd(), &builder, json::input_format_t::json, true);
    if (!parsed) {
        if (error)
            *error = builder.error().isNull() ? QBError(QBJSONErrorDomain, ParseError, QStringLiteral("Invalid JSON"))
                                              : builder.error();
        return std::nullopt;
    }
    // The JSON text null gives a null QVariant inside a filled optional, so callers must test the
    // optional, not the value, for failure.
    return builder.result();
}

std::optional<QVariant> QBJSONSerialization::JSONObjectFromString(const QString& text, QBError* error)
{
    return JSONObjectWithData(text.toUtf8(), error);
}

std::optional<QByteArray> QBJSONSerialization::dataWithJSONObject(const QVariant& object, QBError* error)
{
    QByteArray out;
    if (!write(out, object, 0, error))
        return std::nullopt;
    return out;
}

std::optional<QString> QBJSONSerialization::JSONRepresentationFromObject(const QVariant& object, QBError* error)
{
    std::optional<QByteArray> data = dataWithJSONObject(object, error);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}
