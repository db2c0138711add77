/*
 * Carries one value the writer could not accept, along with the replacements offered for it. The
 * chosen replacement is put in mappedObject, and map() then passes it to the block.
 */
#include "export/ZVUnmappedExportedValue.h"

QB_DEFINE_RUNTIME_CLASS(ZVUnmappedExportedValue, QBRuntimeObject, [](QBClassBuilder<ZVUnmappedExportedValue>& c) {
    using U = ZVUnmappedExportedValue;
    c.property(QStringLiteral("value"), &U::value);
    c.property(QStringLiteral("field"), &U::field);
    c.property(QStringLiteral("possibleValues"), &U::possibleValues);
    // A field "Category" with the value 12 gives "Category.12".
    c.property(QStringLiteral("ID"), &U::ID).dependsOn({QStringLiteral("value"), QStringLiteral("field")});
    // The one property here with a setter.
    c.property(QStringLiteral("mappedObject"), &U::mappedObject, &U::setMappedObject);
})

ZVUnmappedExportedValue::ZVUnmappedExportedValue() = default;
ZVUnmappedExportedValue::~ZVUnmappedExportedValue() = default;

QString ZVUnmappedExportedValue::ID() const
{
    return field_ + QLatin1Char('.') + value_.toString();
}

void ZVUnmappedExportedValue::map()
{
    if (mapBlock_)
        mapBlock_(mappedObject_);
}
