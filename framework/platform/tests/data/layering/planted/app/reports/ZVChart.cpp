#include <QImage>
#include <QtWidgets/QLabel>
