#include "library/ZVApplicationResources.h"

#include "platform/QBLocalizedString.h"

#include <QImage>

namespace {
// The application's string tables are known as soon as the library is loaded,
// so the program and every test look texts up in them without a set-up call.
const bool stringsFolderSet = [] {
    QBSetApplicationStringsFolder(ZVStringsFolder);
    return true;
}();
} // namespace

QImage ZVApplicationImageNamed(const QString& name)
{
    return QImage(ZVImagesFolder + u'/' + name + QStringLiteral(".png"));
}

QImage ZVTemplateImageNamed(const QString& name)
{
    QImage image = ZVApplicationImageNamed(name);
    if (!image.isNull())
        image.setText(ZVTemplateImageKey, QStringLiteral("1"));
    return image;
}
