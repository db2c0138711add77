/*
 * Publishes the two getters as runtime properties under the keys "name" and "image".
 */
#include "document/QBLibraryControllerItem.h"

QB_DEFINE_RUNTIME_CLASS(QBLibraryControllerItem, QBRuntimeObject, [](QBClassBuilder<QBLibraryControllerItem>& c) {
    c.property(QStringLiteral("name"), &QBLibraryControllerItem::name);
    c.property(QStringLiteral("image"), &QBLibraryControllerItem::image);
})
