#pragma once

#include <QString>

#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "store/QBStoredClassBuilder.h"

// Declares the stored fields a plug-in configuration class P has, each
// synchronized under "<prefix>.<column>" and archived under its column name.
// The feature's descriptor calls these in its table's column order.
template <class P>
class ZVConfiguredPluginFields {
public:
    ZVConfiguredPluginFields(QBStoredClassBuilder<P>& builder, QString labelPrefix)
        : c_(builder)
        , prefix_(std::move(labelPrefix))
    {
    }

    QString label(const char* column) const { return prefix_ + QLatin1Char('.') + QLatin1String(column); }

    // "class", then the list (resolved by ID when read and copied; an
    // imported configuration joins its list itself), then the name.
    template <class Getter, class Setter>
    void classListAndName(Getter list, Setter setList)
    {
        c_.column({QStringLiteral("class"), QBColumnEncoding::Class});
        c_.field({QStringLiteral("list"), QBColumnEncoding::Reference}, list, setList)
            .byClass(QBStoredAspect::Read | QBStoredAspect::Copy);
        c_.field({QStringLiteral("name"), QBColumnEncoding::String}, &P::name, &P::setName)
            .synchronizedAs(label("name"))
            .archivedAs(QStringLiteral("name"));
    }

    QBStoredFieldBuilder<P> encoding()
    {
        return c_
            .field(
                {QStringLiteral("encoding"), QBColumnEncoding::Constant},
                [](const P& plugin) -> const QBConstant* { return plugin.encoding(); },
                [](P& plugin, const QBConstant* constant) {
                    plugin.setEncoding(dynamic_cast<const QBStringEncoding*>(constant));
                })
            .alsoSetBy(&P::setEncoding)
            .synchronizedAs(label("encoding"))
            .archivedAs(QStringLiteral("encoding"));
    }

    void dateFormat()
    {
        c_.field({QStringLiteral("dateFormat"), QBColumnEncoding::String}, &P::dateFormat, &P::setDateFormat)
            .synchronizedAs(label("dateFormat"))
            .archivedAs(QStringLiteral("dateFormat"));
    }

    template <class Getter, class Setter>
    void separator(const char* name, Getter getter, Setter setter)
    {
        const QString column = QLatin1String(name);
        c_.field(
              {column, QBColumnEncoding::Constant},
              [getter](const P& plugin) -> const QBConstant* { return (plugin.*getter)(); },
              [setter](P& plugin, const QBConstant* constant) {
                  (plugin.*setter)(dynamic_cast<const QBCharacterSeparator*>(constant));
              })
            .alsoSetBy(setter)
            .synchronizedAs(label(name))
            .archivedAs(column);
    }

    template <class Getter, class Setter>
    void flag(const char* name, Getter getter, Setter setter)
    {
        const QString column = QLatin1String(name);
        c_.field({column, QBColumnEncoding::Bool}, getter, setter).synchronizedAs(label(name)).archivedAs(column);
    }

    // Read by the class: a stored JSON column is outside data, checked entry by entry.
    template <class Getter, class Setter>
    void json(const char* name, Getter getter, Setter setter)
    {
        const QString column = QLatin1String(name);
        c_.field({column, QBColumnEncoding::JSON}, getter, setter)
            .synchronizedAs(label(name))
            .archivedAs(column)
            .byClass(QBStoredAspect::Read);
    }

private:
    QBStoredClassBuilder<P>& c_;
    QString prefix_;
};
