/*
 * Listens to the shared user defaults and passes changes of one key on to an overridable hook.
 */
#include "controls/QBCollectionViewItem.h"

#include "platform/QBUserDefaults.h"

namespace {
// The interface-size setting (1 to 3) that the application's preferences change.
const QString kUserInterfaceSizeKey = QStringLiteral("QBUserInterfaceSize");
}

QBCollectionViewItem::QBCollectionViewItem(QObject* parent) : QObject(parent)
{
    // With the item as context, the connection ends when the item is destroyed.
    connect(QBUserDefaults::standardUserDefaults(), &QBUserDefaults::valueChanged, this,
            [this](const QString& key, const QVariant&) {
                if (key == kUserInterfaceSizeKey)
                    userInterfaceSizeDidChange();
            });
}

void QBCollectionViewItem::setView(QWidget* view)
{
    view_ = view;
    // Runs for a null view too, so overrides must check view().
    userInterfaceSizeDidChange();
}
