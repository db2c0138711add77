#pragma once

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QImage>
#include <QString>

// The represented object of a fixed sidebar entry: its "name" and "image".
class QBLibraryControllerItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBLibraryControllerItem)
public:
    QBLibraryControllerItem(const QString& name, const QImage& image) : name_(name), image_(image) {}

    const QString& name() const { return name_; }
    const QImage& image() const { return image_; }

private:
    QString name_;
    QImage image_;
};
