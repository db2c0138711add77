/*
 * Shows a read-only log in which clicked links lead nowhere and each resource request, whatever
 * its type or URL, gets an invalid QVariant.
 */
#include "library/screens/ZVSessionLogView.h"

ZVSessionLogView::ZVSessionLogView(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("logView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
}

ZVSessionLogView::~ZVSessionLogView() = default;

QVariant ZVSessionLogView::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return {};
}
