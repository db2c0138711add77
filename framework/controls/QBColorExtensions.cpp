/*
 * Resolves colour names to a light or dark QColor from JSON resource tables. A public call picks
 * the table, lookUp fetches it through the cache in table(), and the appearance of the view or the
 * application picks the variant. A missing file or entry gives an invalid QColor.
 */
#include "controls/QBColorExtensions.h"

#include "controls/QBViewExtensions.h"
#include "foundation/QBColorExtensions.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kLibraryPrefix = QStringLiteral("lib:");
const QString kLibraryColors = QStringLiteral(":/framework/colors/colors.json");
const QString kApplicationColors = QStringLiteral(":/colors/colors.json");

struct NamedColor {
    QColor light;
    QColor dark;
};

using ColorTable = QHash<QString, NamedColor>;

ColorTable readTable(const QString& path)
{
    ColorTable table;
    QFile file(path);
    // The empty table returned here is cached like any other, so the file is not tried again.
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject colors = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        const QJsonObject variants = it.value().toObject();
        const QColor light = QB::colorWithWebColor(variants.value(QStringLiteral("light")).toString());
        const QColor dark = QB::colorWithWebColor(variants.value(QStringLiteral("dark")).toString());
        // An entry without a valid dark colour shows its light one in both appearances.
        table.insert(it.key(), {light, dark.isValid() ? dark : light});
    }
    return table;
}

// Read once per table: resources do not change while the program runs.
const ColorTable& table(const QString& path)
{
    // A later insertion may move the stored tables, so the returned reference must not be kept
    // across a call with another path.
    static QHash<QString, ColorTable> tables;
    auto found = tables.find(path);
    if (found == tables.end())
        found = tables.insert(path, readTable(path));
    return *found;
}

QColor lookUp(const QString& path, const QString& name, const QWidget* view)
{
    const ColorTable& colors = table(path);
    const auto found = colors.find(name);
    if (found == colors.end())
        return {};
    const bool dark = view != nullptr ? QB::hasDarkAppearance(view) : QB::applicationHasDarkAppearance();
    return dark ? found->dark : found->light;
}

} // namespace

namespace QB {
QColor colorNamed(const QString& name, const QWidget* view)
{
    // The match is case-sensitive: "lib:Accent" is looked up as "Accent" in the framework's table,
    // while "Lib:Accent" goes whole to the application's.
    if (name.startsWith(kLibraryPrefix))
        return lookUp(kLibraryColors, name.mid(kLibraryPrefix.size()), view);
    return lookUp(kApplicationColors, name, view);
}

QColor libraryColorNamed(const QString& name, const QWidget* view)
{
    return lookUp(kLibraryColors, name, view);
}
} // namespace QB
