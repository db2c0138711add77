#pragma once

#include <QColor>
#include <QImage>
#include <QSet>
#include <QString>

#include "accounts/ZVCategoryParent.h"
#include "store/QBDatabaseObject.h"

class ZVBudgetItem;
class ZVInvoiceItem;

// A node of the category tree that classifies money: its roots are the
// library's categories, and each category holds its own children (both answer
// ZVCategoryParent). A name is unique among its siblings and holds no ":".
//
// Table "ZVCategory": "parent" (a category's or the library's ID), "index",
// "name", "icon" (with "iconScale"), "color", "expense", "income". Each
// category loads its own children. The splits, budget items and invoice items
// that name a category keep its back-reference sets up to date themselves.
class ZVCategory : public QBDatabaseObject, public ZVCategoryParent {
    QB_RUNTIME_CLASS(ZVCategory)
public:
    // Largest icon, in points, and the pixels per point it is drawn at.
    static constexpr int IconMaxSize = 16;
    static constexpr int IconScale = 3;

    ZVCategory();
    ~ZVCategory() override;

    QBDatabaseObject* categoryParentObject() override { return this; }

    // The holder: a ZVCategory, or the library for a root; none outside the tree.
    QBDatabaseObject* parent() const { return parent_; }
    ZVCategoryParent* categoryParent() const;
    ZVCategory* parentCategory() const;
    // Asks the library to recompute budgets and remaining transactions, makes
    // the name unique among the new siblings (not while undoing or redoing)
    // and counts a modification; no undo of its own.
    void setParent(QBDatabaseObject* parent);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    const QString& name() const { return name_; }
    // ":" becomes "/", empty becomes the "NewCategory" text; made unique among
    // the siblings ("Food 2").
    void setName(const QString& name);
    // The user's icon, at most 16 by 16 points, or none.
    const QImage& rawIcon() const { return rawIcon_; }
    // rawIcon, else the colour swatch.
    QImage icon() const;
    // Reduced to fit 16 by 16 points at three pixels per point; unchanged when
    // it is the stored image.
    void setIcon(const QImage& icon);
    const QColor& color() const { return color_; }
    // None becomes white; drops the cached swatch.
    void setColor(const QColor& color);
    // A 16 by 16 swatch of the colour, made on first use.
    QImage colorIcon() const;
    bool isExpense() const { return expense_; }
    void setExpense(bool expense);
    bool isIncome() const { return income_; }
    void setIncome(bool income);

    // Back-references, kept by the objects that name the category.
    QSet<QBDatabaseObject*>& splits() { return splits_; }
    QSet<ZVBudgetItem*>& budgetItems() { return budgetItems_; }
    QSet<ZVInvoiceItem*>& invoiceItems() { return invoiceItems_; }

    bool isLeaf() const { return categories().isEmpty(); }
    // 0 for a root.
    int level() const;
    QList<qsizetype> indexPath() const;
    // The names from the root down, joined by " : ".
    QString fullName() const;
    // True for the category itself and for every category below it; false for none.
    bool isDescendantOfCategory(const ZVCategory* category) const;

    // Everything that names one of the categories, or one below them, names
    // this one instead; then they are deleted. A category that is this one or
    // an ancestor of it is refused (logged).
    void mergeWithCategories(const QList<ZVCategory*>& categories);

    // For the loading holder: takes the holder as parent, as read.
    void adoptLoadedParent(QBDatabaseObject* parent) { parent_ = parent; }

    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    QBDatabaseBinder prepareBlock() const override;
    // Archive keys: "parent" (conditional), "index", "name", "icon", "color",
    // "expense", "income", "categories"; decoded as they come.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Walks over parent links give up beyond this depth (a damaged document).
    static constexpr int MaxDepth = 512;

protected:
    void awakeFromCreation() override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = 0;
    QString name_;
    QImage rawIcon_;
    QColor color_ = Qt::white;
    bool expense_ = true;
    bool income_ = true;
    mutable QImage colorIcon_;
    QSet<QBDatabaseObject*> splits_;
    QSet<ZVBudgetItem*> budgetItems_;
    QSet<ZVInvoiceItem*> invoiceItems_;
};
