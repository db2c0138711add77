#pragma once

#include <QMetaType>
#include <QVariant>

// The one classification of the number types a QVariant may hold, shared by
// every place that turns variants into numbers (the decimal type, CSV
// writing, predicates, the property binder and the keyed archiver), so that
// they agree on every type. `char` counts as signed, as it is on the
// platforms built for.
class QBVariantNumber {
public:
    enum Kind {
        NotANumber,
        Boolean,
        Signed,   // char, signed char, short, int, long, long long
        Unsigned, // unsigned char, unsigned short, unsigned int, unsigned long, unsigned long long
        Floating, // float, double
    };

    static constexpr Kind kind(int typeId)
    {
        switch (typeId) {
        case QMetaType::Bool:
            return Boolean;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return Signed;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return Unsigned;
        case QMetaType::Float:
        case QMetaType::Double:
            return Floating;
        default:
            return NotANumber;
        }
    }
    static Kind kind(QMetaType type) { return kind(type.id()); }
    static Kind kind(const QVariant& value) { return kind(value.typeId()); }
    // A number or a truth value.
    static bool isNumeric(QMetaType type) { return kind(type) != NotANumber; }
    static bool isInteger(Kind kind) { return kind == Signed || kind == Unsigned; }
};
