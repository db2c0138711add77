#include <QMenu>
#include <QString>
