/*
 * Keeps one node of the category tree consistent while it is edited, merged, copied, synchronized,
 * archived or deleted. Each node has a pointer up to its holder, and the holder has the list down
 * to its children; both ends must agree. Edits reach the node through setParent, which also makes
 * the name unique again and tells the library, while loading, copying and decoding use
 * adoptLoadedParent and append to the list themselves, without those effects. Merging and deletion
 * first deal with whatever names the category and only then let it go. Walks up the tree are
 * bounded, so a loop in the parent links cannot hang them.
 */
#include "accounts/ZVCategory.h"

#include "accounts/ZVLedgerDependents.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBSetExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVCategory, QBDatabaseObject, [](QBStoredClassBuilder<ZVCategory>& c) {
    c.table(QStringLiteral("ZVCategory"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(20);
    // The place in the tree: kept by the holder's list operations.
    c.column({QStringLiteral("parent"), QBColumnEncoding::Custom});
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVCategory::index, &ZVCategory::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &ZVCategory::name, &ZVCategory::setName)
        .synchronizedAs(QStringLiteral("Category.name"))
        .archivedAs(QStringLiteral("name"));
    // Compared at the stored icon size; the archive keeps pixels only, so the
    // class restores the scale.
    c.field({QStringLiteral("icon"), QBColumnEncoding::Image, QStringLiteral("rawIcon")}, &ZVCategory::rawIcon,
            &ZVCategory::setIcon)
        .synchronizedAs(QStringLiteral("Category.icon"))
        .archivedAs(QStringLiteral("icon"))
        .byClass(QBStoredAspect::Compare | QBStoredAspect::Decode);
    c.field({QStringLiteral("color"), QBColumnEncoding::Color}, &ZVCategory::color, &ZVCategory::setColor)
        .synchronizedAs(QStringLiteral("Category.color"))
        .archivedAs(QStringLiteral("color"));
    c.field({QStringLiteral("expense"), QBColumnEncoding::Bool}, &ZVCategory::isExpense, &ZVCategory::setExpense)
        .synchronizedAs(QStringLiteral("Category.expense"))
        .archivedAs(QStringLiteral("expense"));
    c.field({QStringLiteral("income"), QBColumnEncoding::Bool}, &ZVCategory::isIncome, &ZVCategory::setIncome)
        .synchronizedAs(QStringLiteral("Category.income"))
        .archivedAs(QStringLiteral("income"));
    c.property(QStringLiteral("parent"), &ZVCategory::parent);
    c.property(QStringLiteral("colorIcon"), &ZVCategory::colorIcon).dependsOn({QStringLiteral("color")});
    // A change of color reaches icon in two steps, through colorIcon, because icon falls back to
    // the swatch when there is no raw icon.
    c.property(QStringLiteral("icon"), &ZVCategory::icon)
        .dependsOn({QStringLiteral("rawIcon"), QStringLiteral("colorIcon")});
    c.list(QStringLiteral("categories"), [](const ZVCategory& category) { return category.categories(); })
        .insert(&ZVCategoryParent::insertCategory)
        .removeAt(&ZVCategoryParent::removeCategoryAt);
    c.property(QStringLiteral("leaf"), &ZVCategory::isLeaf).dependsOn({QStringLiteral("categories")});
    c.property(QStringLiteral("level"), &ZVCategory::level);
    // The dependency on the parent's fullName repeats at each level, so renaming a category also
    // changes the full names of those below it.
    c.property(QStringLiteral("fullName"), &ZVCategory::fullName)
        .dependsOn({QStringLiteral("name"), QStringLiteral("parent.fullName")});
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

ZVCategory* asCategory(QBDatabaseObject* object)
{
    return dynamic_cast<ZVCategory*>(object);
}

// Two null images count as the same. Otherwise the cache keys are compared, not the pixels: copies
// that share their data match, while two images loaded separately from one file differ.
bool sameImage(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.cacheKey() == b.cacheKey();
}

// The list includes the category itself when its holder lists it, and is empty for a category
// outside the tree.
QList<QBDatabaseObject*> siblingsOf(const ZVCategory* category)
{
    const ZVCategoryParent* holder = category->categoryParent();
    return holder ? storedObjects(holder->categories()) : QList<QBDatabaseObject*>();
}

} // namespace

ZVCategory::ZVCategory() = default;
ZVCategory::~ZVCategory() = default;

ZVCategoryParent* ZVCategory::categoryParent() const
{
    // A cast across to the other base class: it succeeds for any object that is also a
    // ZVCategoryParent, and gives null when there is no parent.
    return dynamic_cast<ZVCategoryParent*>(parent_);
}

ZVCategory* ZVCategory::parentCategory() const
{
    return dynamic_cast<ZVCategory*>(parent_);
}

void ZVCategory::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    setName(QString());
    setColor(QColor());
}

// The new parent must be stored before setName runs, because setName looks up the siblings through
// it. Moving "Food" to a holder that already has a "Food" therefore renames it to "Food 2". With a
// null parent there is no holder to ask and the name stays. Undo and redo skip this step, since
// they bring back the earlier name themselves.
void ZVCategory::setParent(QBDatabaseObject* parent)
{
    if (parent_ == parent)
        return;
    parent_ = parent;
    didChangeValueForKey(u"parent");
    ZVLedgerDependents::categoriesDidChange(databaseManager());
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager())) {
        library->setNeedsComputeBudgets();
        library->setNeedsComputeRemainingTransactions();
    }
    if (!isUndoingOrRedoing(this))
        setName(name_);
    addModification();
}

void ZVCategory::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

// The steps build on each other: the default text replaces an empty name, then ":" is replaced,
// and only the finished text is compared with the siblings. "Food:Fruit" is thus checked as
// "Food/Fruit". Unlike the check for uniqueness, the first two steps also apply to names that are
// being loaded.
void ZVCategory::setName(const QString& name)
{
    QString value = name;
    if (value.isEmpty())
        value = QBLocalizedString(QStringLiteral("NewCategory"));
    // fullName joins the names with " : ", so a colon inside a name would look like another level
    // of the tree.
    value.replace(u':', u'/');
    // Undo and redo give back the name as it was; only new names are made unique.
    if (const ZVCategoryParent* holder = categoryParent(); holder && !isLoadingValues() && !isUndoingOrRedoing(this)) {
        QSet<QString> taken;
        // The category's own name is left out; otherwise setting the same name again would find it
        // taken and add a number.
        for (const ZVCategory* sibling : holder->categories()) {
            if (sibling != this)
                taken.insert(sibling->name());
        }
        // The pattern splits "Food 2" into "Food" and "2", the same two parts that the format puts
        // together.
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    if (!setStoredValue<&ZVCategory::setName>(name_, value) || isLoadingValues())
        return;
    ZVLedgerDependents::categoryNameDidChange(databaseManager());
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeRemainingTransactions();
}

QImage ZVCategory::icon() const
{
    return rawIcon_.isNull() ? colorIcon() : rawIcon_;
}

void ZVCategory::setIcon(const QImage& icon)
{
    if (sameImage(icon, rawIcon_))
        return;
    // A loaded icon is taken as it comes: it is not resized, registers no undo and counts no
    // modification.
    if (isLoadingValues()) {
        rawIcon_ = icon;
        didChangeValueForKey(u"rawIcon");
        return;
    }
    const QImage old = rawIcon_;
    // Undo calls this same setter, which registers the replaced icon in turn, and that gives redo.
    // Holding the old image is cheap, since QImage shares its pixels between copies.
    registerUndo([this, old] { setIcon(old); });
    // At 16 points and three pixels per point, the stored icon has at most 48 pixels a side. A
    // null icon skips the resizing and clears the stored one.
    rawIcon_ = icon.isNull() ? icon : QB::resizedImageWithMaxSize(icon, QSizeF(IconMaxSize, IconMaxSize), IconScale);
    didChangeValueForKey(u"rawIcon");
    addModification();
}

void ZVCategory::setColor(const QColor& color)
{
    const QColor value = color.isValid() ? color : QColor(Qt::white);
    if (value == color_)
        return;
    // colorIcon builds a swatch only when the cached one is null, so without this it would go on
    // returning the old colour.
    colorIcon_ = QImage();
    setStoredValue<&ZVCategory::setColor>(color_, value);
}

QImage ZVCategory::colorIcon() const
{
    if (colorIcon_.isNull()) {
        colorIcon_ = QImage(IconMaxSize, IconMaxSize, QImage::Format_ARGB32_Premultiplied);
        colorIcon_.fill(color_);
    }
    return colorIcon_;
}

void ZVCategory::setExpense(bool expense)
{
    setStoredValue<&ZVCategory::setExpense>(expense_, expense);
}

void ZVCategory::setIncome(bool income)
{
    setStoredValue<&ZVCategory::setIncome>(income_, income);
}

int ZVCategory::level() const
{
    // The library is not a ZVCategory, so the walk ends at a root: a root gives 0 and its
    // grandchild 2. The walk also stops when it comes back to this category or reaches MaxDepth,
    // which ends it in a loop of parent links.
    int level = 0;
    for (const ZVCategory* at = parentCategory(); at && level < MaxDepth && at != this; at = at->parentCategory())
        ++level;
    return level;
}

// Positions from the top holder down: the second child of the first root gives {0, 1}. The root's
// place in the library's list is included, because the holder is asked before the walk moves up. A
// category without a holder gives an empty path.
QList<qsizetype> ZVCategory::indexPath() const
{
    QList<qsizetype> path;
    QList<const ZVCategory*> seen;
    for (const ZVCategory* node = this; node && !seen.contains(node) && seen.size() < MaxDepth;
         node = node->parentCategory()) {
        seen.append(node);
        const ZVCategoryParent* holder = node->categoryParent();
        if (!holder)
            break;
        path.prepend(holder->categories().indexOf(const_cast<ZVCategory*>(node)));
    }
    return path;
}

QString ZVCategory::fullName() const
{
    // A category "Fruit" under the root "Food" gives "Food : Fruit". In a loop of parent links
    // each name appears once, because the walk stops at the first category already seen.
    QStringList names{name_};
    QList<const ZVCategory*> seen{this};
    for (const ZVCategory* at = parentCategory(); at && !seen.contains(at) && seen.size() < MaxDepth;
         at = at->parentCategory()) {
        seen.append(at);
        names.prepend(at->name_);
    }
    return names.join(QStringLiteral(" : "));
}

bool ZVCategory::isDescendantOfCategory(const ZVCategory* category) const
{
    if (!category)
        return false;
    QList<const ZVCategory*> seen;
    for (const ZVCategory* at = this; at && !seen.contains(at) && seen.size() < MaxDepth; at = at->parentCategory()) {
        if (at == category)
            return true;
        seen.append(at);
    }
    return false;
}

// Flattens each merged subtree into this category: the recursion keeps this as the target, so
// merging "Food" with its child "Fruit" moves the splits of both here and deletes both. The
// references must move before deleteObject, because deletion clears the category of the splits
// that are still left.
void ZVCategory::mergeWithCategories(const QList<ZVCategory*>& categories)
{
    for (ZVCategory* merged : categories) {
        if (!merged || merged->isDeleted())
            continue;
        // Merging an ancestor would delete the branch this category sits on. The test covers the
        // children too: if the merged category is not above this one, neither are they.
        if (isDescendantOfCategory(merged)) {
            qCWarning(lcZVModel) << "Refusing to merge a category into itself or a descendant:" << merged->ID();
            continue;
        }
        const QVariant target = qbWrap(this);
        // Iterates over a copy, because each split takes itself out of the set as its category
        // changes.
        for (QBDatabaseObject* split : QSet<QBDatabaseObject*>(merged->splits_))
            split->setValueForKey(target, QStringLiteral("category"));
        ZVLedgerDependents::categoryWillBeReplaced(*merged, this);
        // Passes a copy of the list, since each merged child leaves its holder when it is deleted.
        mergeWithCategories(QList<ZVCategory*>(merged->categories()));
        merged->deleteObject(true);
    }
}

QString ZVCategory::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Category")), {fullName()});
}

// Adds the changes the generic comparison does not cover: the place in the tree, the icon (its
// field leaves comparing to the class) and the order of the children. Each change carries a
// function that applies it later to a target, which is why those functions check the type of the
// target again.
QBSynchronizationChangeList ZVCategory::compareWithObject(QBDatabaseObject* other)
{
    const ZVCategory* category = asCategory(other);
    if (!category)
        return QBDatabaseObject::compareWithObject(other);
    QBSynchronizationChangeList changes;
    addChange(changes, QBSynchronizationChange::compareParent(
                           parent_, this, siblingsOf(this), category->parent_, other, siblingsOf(category),
                           QStringLiteral("Category.parent"),
                           [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                               ZVCategory* item = asCategory(target);
                               if (!item)
                                   return;
                               auto* holder = dynamic_cast<ZVCategoryParent*>(parent);
                               // A category cannot stay in the tree without a living holder, so
                               // when the parent is gone the target is deleted with it.
                               if (!holder || parent->isDeleted()) {
                                   item->deleteObject(true);
                                   return;
                               }
                               // Asked before the category leaves its current holder, so a refused
                               // move changes nothing.
                               if (!holder->canHoldCategory(item))
                                   return;
                               // Removed from the old holder first, so that two lists never hold
                               // the category at once; the sibling IDs then decide its place in
                               // the new one.
                               if (ZVCategoryParent* current = item->categoryParent())
                                   current->removeCategories({item});
                               holder->insertCategoryKeepingOrder(item, siblingIDs);
                           }));
    changes.append(QBDatabaseObject::compareWithObject(other));
    addChange(changes, QBSynchronizationChange::compareImage(
                           rawIcon_, this, category->rawIcon_, other, QStringLiteral("Category.icon"),
                           [](QBDatabaseObject* target, const QImage& value) {
                               if (ZVCategory* item = asCategory(target))
                                   item->setIcon(value);
                           },
                           QSize(IconMaxSize, IconMaxSize)));
    addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                           storedObjects(categories()), this, storedObjects(category->categories()), other,
                           QStringLiteral("Category.categories"), [](QBDatabaseObject* target, const QStringList& IDs) {
                               if (ZVCategory* item = asCategory(target))
                                   item->setCategories(QB::reorderedArrayWithIDs<ZVCategory*>(
                                       item->categories(), IDs, [](ZVCategory* const& child) { return child->ID(); }));
                           }));
    return changes;
}

QBDatabaseBinder ZVCategory::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    // The ID is taken now and captured by value, so the binder does not need the category or its
    // parent when it runs.
    const QString parentID = IDOf(parent_);
    return [base, parentID](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
    };
}

void ZVCategory::readColumns(QBDatabaseResultSet& row)
{
    // The holder that loads the row sets the parent (adoptLoadedParent).
    QBDatabaseObject::readColumns(row);
    loadCategories();
}

// Takes two paths. A plain copy links itself at once to the parent and children with the same IDs
// in its own database. An import asks for its parent by ID, and joins the tree only when the
// answer comes; it does not take over the children here.
void ZVCategory::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const ZVCategory* category = asCategory(const_cast<QBDatabaseObject*>(&source));
    if (!category)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported()) {
        parent_ = category->parent_ ? manager->objectWithID(category->parent_->ID()) : nullptr;
        for (ZVCategory* child : category->categories()) {
            // A child that this database already has is used again; only a missing one is copied,
            // which brings its own subtree along in the same way.
            auto* copy = manager->objectWithID<ZVCategory>(child->ID());
            if (!copy)
                copy = dynamic_cast<ZVCategory*>(child->copyInDatabaseManager(manager));
            if (!copy)
                continue;
            // setParent would rename the child and count a modification, though a copy should only
            // mirror its source.
            copy->adoptLoadedParent(this);
            storedCategories().append(copy);
        }
        return;
    }
    QStringList siblingIDs;
    // Collected now and captured by value, so the callback can place the category without going
    // back to the source.
    if (const ZVCategoryParent* holder = category->categoryParent())
        siblingIDs = IDsOf(holder->categories());
    // The imported category may be gone by the time the parent is found; the weak pointer then
    // gives null and the callback does nothing.
    QBWeakPointer<ZVCategory> self(this);
    manager->requestObjectWithID(IDOf(category->parent_), [self, siblingIDs](QBDatabaseObject* found) {
        ZVCategory* imported = self.get();
        if (!imported)
            return;
        auto* holder = dynamic_cast<ZVCategoryParent*>(found);
        // Without a living holder the imported category would hang outside the tree, so it is
        // deleted instead.
        if (holder && !found->isDeleted())
            holder->insertCategoryKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

// Works from the outside in: the category leaves its holder, its children are deleted, the splits
// lose their category, and the base class comes last. The loops run over copies because these
// calls change the lists and sets they come from. After a merge the splits have already moved, so
// none are left to clear.
void ZVCategory::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVCategoryParent* holder = categoryParent())
        holder->removeCategories({this});
    for (ZVCategory* child : QList<ZVCategory*>(categories()))
        deleteChild(child, QStringLiteral("parent"));
    for (QBDatabaseObject* split : QSet<QBDatabaseObject*>(splits_))
        split->setValueForKey(QVariant(), QStringLiteral("category"));
    // The null replacement means that no category takes this one's place; a merge passes its
    // target here instead.
    ZVLedgerDependents::categoryWillBeReplaced(*this, nullptr);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVCategory::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
    QVariantList children;
    // Children are written in list order, and decoding appends them in the order it reads them, so
    // the order survives the archive.
    for (const ZVCategory* child : categories())
        children.append(qbWrap(child));
    coder.encodeObject(QVariant(children), QStringLiteral("categories"));
}

void ZVCategory::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Makes setIcon below take its loading path, so the decoded icon registers no undo.
    LoadingScope loading(this);
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A parent that leads back to this category would close a loop, so the link is dropped and the
    // category starts without a holder.
    if (parent_
        && isSelfOrAncestor<ZVCategory>(this, parent_,
                                        [](const ZVCategory* node) -> const QBDatabaseObject* { return node->parent_; })) {
        qCWarning(lcZVModel) << "Dropping the looping parent of a decoded category";
        parent_ = nullptr;
    }
    const QByteArray png = coder.decodeData(QStringLiteral("icon"));
    QImage icon;
    if (!png.isEmpty() && icon.loadFromData(png, "PNG")) {
        // The archive keeps pixels only: an icon larger than its size in points was drawn at more pixels per point.
        const int largest = qMax(icon.width(), icon.height());
        // Divides by 16 rounding up, then limits the result to between 1 and 3. A 16-pixel icon
        // gives 1, a 20-pixel one 35 / 16 = 2, a 48-pixel one 63 / 16 = 3, and a 100-pixel one 7,
        // which is cut to 3.
        icon.setDevicePixelRatio(qBound(1, (largest + IconMaxSize - 1) / IconMaxSize, IconScale));
    }
    // Also runs when there is no icon data or it cannot be read: the image is then null and the
    // category shows its colour swatch.
    setIcon(icon);
    for (ZVCategory* child : coder.decodeArrayOfObjects<ZVCategory>(QStringLiteral("categories"))) {
        // A hostile archive can list a category among its own descendants.
        if (!child || storedCategories().contains(child)
            || isSelfOrAncestor<ZVCategory>(child, this,
                                            [](const ZVCategory* node) -> const QBDatabaseObject* { return node->parent(); })) {
            qCWarning(lcZVModel) << "Dropping a decoded category that contains its own ancestor";
            continue;
        }
        // The parent is set to this category whatever the child's own archive entry said, so that
        // the link up agrees with the list it is added to.
        child->adoptLoadedParent(this);
        storedCategories().append(child);
    }
}
