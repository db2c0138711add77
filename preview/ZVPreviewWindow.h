#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A small window showing a document's preview, or, when there is nothing to
// draw, the icon of its type and its name as the desktop shows them. Escape
// and Space close it.
class ZVPreviewWindow : public QWidget {
public:
    ZVPreviewWindow(const QImage& preview, const QString& filePath, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* previewView(const QImage& preview);
    QWidget* fileView(const QString& filePath);
};
