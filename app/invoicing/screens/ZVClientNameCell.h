#pragma once

#include "window/QBStandardTableCellView.h"

#include <QImage>

class QMimeData;

// The name column of the clients list: the row's icon before its name. An image
// put onto the row becomes the client's or group's icon, in one undo step.
class ZVClientNameCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVClientNameCell(QWidget* parent = nullptr);

    // The image the data carries, itself or as a local image file; null when none.
    static QImage imageFrom(const QMimeData* data);
    // The image as the object's icon; false when nothing changed.
    static bool putImage(QBRuntimeObject* object, const QImage& image);
};
