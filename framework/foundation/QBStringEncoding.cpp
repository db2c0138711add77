/*
 * Defines an accessor and a registration step for each encoding in the header's table, by
 * expanding that one list twice.
 */
#include "foundation/QBStringEncoding.h"

namespace {
const bool registeredForArchives = QBStringEncoding::registerForArchives();
} // namespace

// The accessor's spelling becomes the constant's name, so renaming one renames the other. Each
// object is made on the first call and never deleted, so its pointer stays valid.
#define QB_DEFINE_STRING_ENCODING(accessor, value, xml)                                             \
    const QBStringEncoding* QBStringEncoding::accessor()                                           \
    {                                                                                              \
        static const QBStringEncoding* constant =                                                  \
            new QBStringEncoding(QStringLiteral(#accessor), value, QStringLiteral(xml));           \
        return constant;                                                                           \
    }
QB_STRING_ENCODINGS(QB_DEFINE_STRING_ENCODING)
#undef QB_DEFINE_STRING_ENCODING

void QBStringEncoding::registerConstants()
{
#define QB_REGISTER_STRING_ENCODING(accessor, value, xml) addConstant(accessor());
    QB_STRING_ENCODINGS(QB_REGISTER_STRING_ENCODING)
#undef QB_REGISTER_STRING_ENCODING
}
