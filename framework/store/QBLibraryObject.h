#pragma once

#include "store/QBDatabaseObject.h"

#include <QImage>
#include <QString>

// A stored object that the library sidebar lists by name and icon: the base of the
// application's account, budget, report and client trees. One table holds a whole tree;
// its "class" column names each row's class.
//
// Columns after the base's: "class", "name", "icon" (PNG, with "iconScale"), "hidden".
// The table is named by each tree's root class.
class QBLibraryObject : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBLibraryObject)

public:
    QBLibraryObject();
    ~QBLibraryObject() override;

    const QString& name() const { return name_; }
    // With undo and a modification, when the text changes.
    virtual void setName(const QString& name);

    // The stored icon, or defaultIcon() when none is stored.
    QImage icon() const { return rawIcon_.isNull() ? defaultIcon() : rawIcon_; }
    // The stored icon alone (null when none).
    const QImage& rawIcon() const { return rawIcon_; }
    // Stores the image reduced to fit 32 by 32 points at three pixels per point (an image
    // that fits is kept as it is), with undo and a modification. Images are compared by
    // identity: the same image again changes nothing, an equal copy does.
    void setIcon(const QImage& icon);
    // The stored icon redrawn at 24 by 24 points with rounded corners (cached), or
    // defaultIcon() when none is stored.
    QImage roundedIcon() const;
    void setRoundedIcon(const QImage& image) { roundedIcon_ = image; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    virtual bool isLeaf() const { return true; }
    // The icon of the class, shown when no icon is stored; none in the base.
    virtual QImage defaultIcon() const { return QImage(); }

    // Synchronization labels "LibraryObject.name", ".icon", ".hidden"; archive keys
    // (copy and paste, duplication) "name", "icon" (PNG data), "hidden". Decoding
    // restores the icon's scale from its size.
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Largest stored icon, in points, and the pixels per point it is drawn at.
    static constexpr int IconMaxSize = 32;
    static constexpr int IconScale = 3;

protected:
    void awakeFromCreation() override;

private:
    bool hidden_ = false;
    QImage rawIcon_;
    QString name_;
    mutable QImage roundedIcon_;
};
