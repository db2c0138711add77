#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace QB {
// Named colours, light and dark, from a resource table: the framework's for a name
// written "lib:Name" (or asked through libraryColorNamed), the application's otherwise
// (":/colors/colors.json"). The view's appearance picks the variant; without a view,
// the application's. None for a name the table does not hold.
QColor colorNamed(const QString& name, const QWidget* view = nullptr);
QColor libraryColorNamed(const QString& name, const QWidget* view = nullptr);
} // namespace QB
