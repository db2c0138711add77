#include "bank/screens/ZVRequestIndicator.h"

ZVRequestIndicator::ZVRequestIndicator(QWidget* parent) : QProgressBar(parent)
{
    setObjectName(ObjectName);
    // No range: the busy animation.
    setRange(0, 0);
    setTextVisible(false);
    setMaximumWidth(80);
}
