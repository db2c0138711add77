#pragma once

#include <QString>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVLibrary;

// A named tax rate the user keeps at hand (a sales tax). The library keeps the
// taxes in one ordered list; nothing else refers to a tax.
//
// Table "ZVTax": "index", "name" (never empty, unique among the library's
// taxes), "rate" (a fraction, 0.2 for 20 %, never missing nor negative).
class ZVTax : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVTax)
public:
    ZVTax();
    ~ZVTax() override;

    qint64 index() const { return index_; }
    // The list's numbering: a modification, no undo.
    void setIndex(qint64 index);
    const QString& name() const { return name_; }
    // Empty becomes the "NewTax" text; made unique among the library's taxes ("VAT 2").
    void setName(const QString& name);
    const QBDecimal& rate() const { return rate_; }
    // Not-a-number (none) becomes zero, a negative rate its opposite; an equal
    // number (0.20 for 0.2) changes nothing.
    void setRate(const QBDecimal& rate);

    // "name (rate as a percentage)", "VAT (19.6 %)".
    QString title() const;

    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive keys: "index", "name" (decoded through setName), "rate".
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void awakeFromCreation() override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    ZVLibrary* library() const;
    // Values read, copied, or given back by undo and redo are stored as they
    // come (an import still goes through the rules).
    bool storesRawValues() const;

    qint64 index_ = 0;
    QString name_;
    QBDecimal rate_;
};
