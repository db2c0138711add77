#include "bank/ZVLinxoProvider.h"

#include <QLocale>

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

QB_DEFINE_RUNTIME_CLASS(ZVLinxoProvider, ZVLinxoRecord, [](QBClassBuilder<ZVLinxoProvider>& c) {
    c.property(QStringLiteral("ID"), &ZVLinxoProvider::ID);
    c.property(QStringLiteral("name"), &ZVLinxoProvider::name);
    c.property(QStringLiteral("country"), &ZVLinxoProvider::country);
})

QString ZVLinxoProvider::country() const
{
    return countryName(properties().value(QStringLiteral("country")).toString());
}

QString ZVLinxoProvider::countryName(const QString& code)
{
    const QString upper = code.trimmed().toUpper();
    // "ZZ" is the code of the unknown region.
    if (upper.size() != 2 || upper == QLatin1String("ZZ") || !std::all_of(upper.begin(), upper.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; }))
        return {};
    const icu::Locale territory(("und_" + upper).toLatin1().constData());
    const icu::Locale user(QLocale().name().toLatin1().constData());
    icu::UnicodeString name;
    territory.getDisplayCountry(user, name);
    const QString text = QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
    // ICU answers the code itself for a territory it does not know.
    return text == upper ? QString() : text;
}
