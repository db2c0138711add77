/*
 * Presents a list of objects as one: reads merge the objects' values, writes and operations fan
 * out to each object in list order. An operation name is parsed into a mutator form and a property
 * key, its first argument is prepared separately for each object, and then either the caller's
 * function or the property table carries it out. Merged values may be cached by key or operation
 * name. Counted observations on the objects serve both the cache and the proxy's observers: a
 * change first drops the cached value and then queues a notice.
 */
#include "foundation/QBMasterObject.h"

#include "foundation/QBBufferedCaller.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBLogging.h"

#include <QRegularExpression>

#include <algorithm>

QB_DEFINE_RUNTIME_CLASS(QBMasterObject, QBRuntimeObject, [](QBClassBuilder<QBMasterObject>& c) {
    c.list("objects", &QBMasterObject::objects, &QBMasterObject::setObjects);
    c.property("ID", &QBMasterObject::ID);
})

namespace {

// Operation names are matched whole and ignoring case; the captured word is the key.
struct Pattern {
    // Anchoring makes the expression cover the whole name, so "setSplits:" matches but a longer
    // name containing it does not.
    QRegularExpression expression;
    explicit Pattern(const char* text)
        : expression(QRegularExpression::anchoredPattern(QLatin1String(text)),
                     QRegularExpression::CaseInsensitiveOption)
    {
    }
    // The key (first letter lower-cased), or a null text when the name does not match.
    QString key(const QString& name) const
    {
        // The captured word has at least one character, so a null text can only mean no match:
        // "setSplits:" gives "splits".
        const QRegularExpressionMatch match = expression.match(name);
        return match.hasMatch() ? QB::firstLetterUncapitalizedString(match.captured(1)) : QString();
    }
    bool matches(const QString& name) const { return expression.match(name).hasMatch(); }
};

const Pattern& setPattern()
{
    // Built on the first call and then shared, so each expression is set up once; the other
    // patterns do the same.
    static const Pattern p("set(\\w+):");
    return p;
}
const Pattern& addObjectPattern()
{
    static const Pattern p("add(\\w+)Object:");
    return p;
}
// This also matches "addSplitsObject:", with the key "splitsObject", so the object form has to be
// tried before it.
const Pattern& addPattern()
{
    static const Pattern p("add(\\w+):");
    return p;
}
// The key-value form of a single insertion ("insertObject:inSplitsAtIndex:").
const Pattern& insertObjectPattern()
{
    static const Pattern p("insertObject:in(\\w+)AtIndex:");
    return p;
}
// A word character is never a colon, so this cannot match the "insertObject:in…AtIndex:" form.
const Pattern& insertPattern()
{
    static const Pattern p("insert(\\w+):atIndexes:");
    return p;
}
const Pattern& removeObjectPattern()
{
    static const Pattern p("remove(\\w+)Object:");
    return p;
}
// The loosest of the removal patterns: it also matches "removeSplitsObject:",
// "removeSplitsAtIndexes:" and "removeObjectFromSplitsAtIndex:", each with a wrong key. It must
// therefore be tried last.
const Pattern& removePattern()
{
    static const Pattern p("remove(\\w+):");
    return p;
}
const Pattern& removeObjectAtIndexPattern()
{
    static const Pattern p("removeObjectFrom(\\w+)AtIndex:");
    return p;
}
const Pattern& removeAtIndexesPattern()
{
    static const Pattern p("remove(\\w+)AtIndexes:");
    return p;
}

// The to-many mutator forms, most specific first.
enum class Form { None, Set, AddObject, Add, InsertObject, Insert, RemoveObjectAtIndex, RemoveAtIndexes, RemoveObject, Remove };

std::pair<Form, QString> formOf(const QString& name)
{
    // The first match wins, so the order matters. With Add ahead of AddObject, "addSplitsObject:"
    // would look for a property "splitsObject" instead of "splits".
    const std::pair<Form, const Pattern*> forms[] = {
        {Form::Set, &setPattern()},
        {Form::AddObject, &addObjectPattern()},
        {Form::Add, &addPattern()},
        {Form::InsertObject, &insertObjectPattern()},
        {Form::Insert, &insertPattern()},
        {Form::RemoveObjectAtIndex, &removeObjectAtIndexPattern()},
        {Form::RemoveAtIndexes, &removeAtIndexesPattern()},
        {Form::RemoveObject, &removeObjectPattern()},
        {Form::Remove, &removePattern()},
    };
    for (const auto& [form, pattern] : forms) {
        const QString key = pattern->key(name);
        if (!key.isNull())
            return {form, key};
    }
    return {Form::None, {}};
}

bool isList(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantList;
}

// None: no value, a null object or a null text.
bool isNone(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    if (value.metaType() == QMetaType::fromType<QBRuntimeObject*>())
        return qbUnwrap(value) == nullptr;
    // In Qt 6 a variant holding a null QString is not itself null, so the text is asked directly.
    // An empty but non-null text counts as a value.
    if (value.metaType().id() == QMetaType::QString)
        return static_cast<const QString*>(value.constData())->isNull();
    return false;
}

// A proxy is itself a QBObject, so it is excluded by name here; otherwise perform() could
// duplicate or delete the proxy as if it were one of the model objects.
QBObject* modelObject(const QVariant& value)
{
    QBRuntimeObject* object = qbUnwrap(value);
    return object && !dynamic_cast<QBMasterObject*>(object) ? dynamic_cast<QBObject*>(object) : nullptr;
}

QList<qsizetype> indexesOf(const QVariant& value)
{
    QList<qsizetype> indexes;
    for (const QVariant& index : value.toList())
        indexes.append(qsizetype(index.toLongLong()));
    // A single number is accepted as a list of one index. An empty list stays empty.
    if (indexes.isEmpty() && value.canConvert<qlonglong>() && !isList(value))
        indexes.append(qsizetype(value.toLongLong()));
    // Ascending order is what the callers rely on: insertion walks the indexes forwards, removal
    // backwards.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// One element into a to-many property: at the end of a list, into a set.
bool addElement(QBRuntimeObject* object, const QBProperty& property, const QVariant& element)
{
    if (property.kind == QBProperty::Kind::List)
        return object->insertValueForKey(property.name, element, object->valueForKey(property.name).toList().size());
    return object->addValueForKey(property.name, element);
}

bool removeElement(QBRuntimeObject* object, const QBProperty& property, const QVariant& element)
{
    if (property.kind == QBProperty::Kind::List) {
        // Only the first equal element is removed, and a missing one gives false. The index comes
        // from the list as it is now, so it is looked up anew for each element.
        const qsizetype index = object->valueForKey(property.name).toList().indexOf(element);
        return index >= 0 && object->removeValueForKeyAtIndex(property.name, index);
    }
    return object->removeValueForKey(property.name, element);
}

// Runs a mutator form on one object through its property table.
bool applyForm(QBRuntimeObject* object, Form form, const QString& key, const QVariantList& arguments)
{
    // Set works on any property, so it is handled before the check that the remaining forms need a
    // to-many property.
    if (form == Form::Set)
        return object->setValueForKey(arguments.value(0), key);
    const QBProperty* property = object->objectClass().property(key);
    if (!property || !property->isToMany())
        return false;
    const QVariant first = arguments.value(0);
    bool ok = true;
    switch (form) {
    case Form::AddObject:
        return addElement(object, *property, first);
    case Form::Add:
        // The call stands before "&& ok" so that one failure does not stop the remaining elements;
        // the other loops here follow the same order.
        for (const QVariant& element : first.toList())
            ok = addElement(object, *property, element) && ok;
        return ok;
    case Form::InsertObject:
        return object->insertValueForKey(key, first, qsizetype(arguments.value(1).toLongLong()));
    case Form::Insert: {
        const QVariantList elements = first.toList();
        const QList<qsizetype> indexes = indexesOf(arguments.value(1));
        // Going upwards, each index is the element's final position: inserting b, c at 1, 2 into
        // a, d gives a, b, d and then a, b, c, d. Surplus elements or indexes are ignored.
        for (qsizetype i = 0; i < elements.size() && i < indexes.size(); ++i)
            ok = object->insertValueForKey(key, elements[i], indexes[i]) && ok;
        return ok;
    }
    case Form::RemoveObjectAtIndex:
        return object->removeValueForKeyAtIndex(key, qsizetype(first.toLongLong()));
    case Form::RemoveAtIndexes: {
        const QList<qsizetype> indexes = indexesOf(first);
        // Going downwards keeps the smaller indexes valid: removing 1 and 2 from a, b, c, d takes
        // c first and then b, leaving a, d.
        for (auto index = indexes.crbegin(); index != indexes.crend(); ++index)
            ok = object->removeValueForKeyAtIndex(key, *index) && ok;
        return ok;
    }
    case Form::RemoveObject:
        return removeElement(object, *property, first);
    case Form::Remove:
        for (const QVariant& element : first.toList())
            ok = removeElement(object, *property, element) && ok;
        return ok;
    default:
        return false;
    }
}

} // namespace

QBMasterObject::QBMasterObject(const QList<QBRuntimeObject*>& objects)
    : objects_(objects)
    , ID_(QB::uniqueID())
{
}

QBMasterObject::~QBMasterObject()
{
    // The observation callbacks hold a pointer to this proxy and read its other members, so they
    // are dropped while all of those are still alive.
    observations_.clear();
}

void QBMasterObject::setObjects(const QList<QBRuntimeObject*>& objects)
{
    // The lists are compared by pointer and order, so the same objects in another order count as a
    // new selection.
    if (objects == objects_)
        return;
    observations_.clear();
    objects_ = objects;
    // Each path is observed once on the new objects whatever its count; the counts themselves
    // carry over unchanged.
    for (auto counted = observedKeyPaths_.cbegin(); counted != observedKeyPaths_.cend(); ++counted)
        observeKeyPath(counted.key());
}

const QBClass& QBMasterObject::commonClass() const
{
    if (objects_.isEmpty() || !objects_.first())
        return staticClass();
    // Starts from the first object's class and widens it with each further object. Null entries
    // after the first are skipped.
    const QBClass* common = &objects_.first()->objectClass();
    for (const QBRuntimeObject* object : objects_)
        if (object && common)
            common = QBClass::commonClass(common, &object->objectClass());
    return common ? *common : QBRuntimeObject::staticClass();
}

bool QBMasterObject::representsKindOfClass(const QBClass& cls) const
{
    return isKindOfClass(cls) || commonClass().isSubclassOf(cls);
}

QString QBMasterObject::propertyFor(const QString& key) const
{
    // Only the first object's class is asked, which relies on the selected objects being of one
    // kind. A null text means that there is no such property.
    const QBRuntimeObject* first = objects_.value(0, nullptr);
    if (!first || key.isEmpty())
        return {};
    const QBClass& cls = first->objectClass();
    if (cls.hasProperty(key))
        return key;
    // Lets "hidden" find a property named "isHidden".
    const QString isForm = QStringLiteral("is") + QB::firstLetterCapitalizedString(key);
    return cls.hasProperty(isForm) ? isForm : QString();
}

bool QBMasterObject::representsKey(const QString& key) const
{
    return !propertyFor(key).isNull();
}

QVariant QBMasterObject::valueForKey(const QString& key) const
{
    if (key == QLatin1String("self"))
        return qbWrap(this);
    const QString property = propertyFor(key);
    if (!property.isNull())
        return mergedValue(key, property);
    return QBRuntimeObject::valueForKey(key);
}

QVariant QBMasterObject::mergedValue(const QString& key, const QString& property) const
{
    // A stored invalid value is a hit as well: it records that the objects differ or that one has
    // no value, and is not worked out again.
    const auto cached = caches_.constFind(key);
    if (cached != caches_.cend())
        return *cached;
    QVariantList values;
    values.reserve(objects_.size());
    bool none = false;
    for (const QBRuntimeObject* object : objects_) {
        QVariant value = object ? object->valueForKey(property) : QVariant();
        none = none || isNone(value);
        values.append(std::move(value));
    }
    // One object without a value settles the result, so a merge function never sees a missing
    // value here.
    const QVariant merged = none ? QVariant() : merge(key, values);
    if (cachedKeys_.contains(key))
        caches_.insert(key, merged);
    return merged;
}

QVariant QBMasterObject::merge(const QString& key, const QVariantList& values) const
{
    if (values.isEmpty())
        return {};
    // A merge function replaces the comparison below, under which 5, 5, 5 gives 5 and 5, 5, 7
    // gives no value.
    if (const ResultsBlock block = resultsBlocks_.value(key))
        return block(objects_, values);
    const QVariant& first = values.first();
    for (const QVariant& value : values)
        if (value != first)
            return {};
    return first;
}

bool QBMasterObject::setValueForKey(const QVariant& value, const QString& key)
{
    const QBRuntimeObject* first = objects_.value(0, nullptr);
    // Looks for the exact key only; the "is" form that reading accepts is not tried for writing.
    const QBProperty* property = first ? first->objectClass().property(key) : nullptr;
    if (!property || property->isReadOnly())
        return QBRuntimeObject::setValueForKey(value, key);
    bool ok = true;
    // A null entry or a refusal makes the answer false, but the objects after it are still
    // written.
    for (QBRuntimeObject* object : std::as_const(objects_))
        ok = object && object->setValueForKey(value, key) && ok;
    return ok;
}

QVariant QBMasterObject::perObjectValue(const QVariant& value, qsizetype position, bool duplicate) const
{
    // A proxy argument stands for a list parallel to this one: the object at position 2 here
    // receives the proxy's object at position 2, or null when the proxy has fewer.
    if (auto* proxy = qbUnwrap<QBMasterObject>(value))
        return qbWrap(proxy->objects_.value(position, nullptr));
    if (duplicate) {
        if (QBObject* model = modelObject(value)) {
            if (QBRuntimeObject* copy = model->duplicate())
                return qbWrap(copy);
            qCWarning(lcQBFoundation) << "A duplicated argument of" << model->objectID() << "cannot be copied";
        }
    }
    return value;
}

QVariant QBMasterObject::perform(const QString& operation, const QVariantList& arguments, const Operation& function,
                                 bool* recognised)
{
    const auto [form, formKey] = formOf(operation);
    // A given function makes any name acceptable. Without one, the name must have a mutator form
    // and there must be an argument to apply.
    const bool known = !objects_.isEmpty() && (function || (form != Form::None && !arguments.isEmpty()));
    if (recognised)
        *recognised = known;
    if (!known) {
        qCWarning(lcQBFoundation) << "The selected objects have no operation" << operation;
        return {};
    }

    // The cache knows the operation by name alone: on a hit nothing runs and the arguments are not
    // looked at.
    const auto cached = caches_.constFind(operation);
    if (cached != caches_.cend())
        return *cached;

    // Without arguments the key stays empty, which switches off both the emptying and the
    // duplication below.
    const QString key = arguments.isEmpty() ? QString() : formKey;
    const bool duplicate = !key.isEmpty() && duplicatedKeys_.contains(key);

    // Adding to objects whose collections differ (or are all empty) first
    // empties each of them, so that they end up alike.
    if (!key.isEmpty()
        && (addObjectPattern().matches(operation) || addPattern().matches(operation) || insertPattern().matches(operation))
        && valueForKey(key).toList().isEmpty()) {
        // A merged value that is missing reads as an empty list. Objects holding x and y, given z,
        // both end with z alone; objects that both hold x keep it and gain z. For a duplicated key
        // the old elements are also deleted, since each object has its own copies.
        for (QBRuntimeObject* object : std::as_const(objects_)) {
            if (!object)
                continue;
            const QVariantList current = object->valueForKey(key).toList();
            if (duplicate)
                for (const QVariant& element : current)
                    if (QBObject* model = modelObject(element))
                        model->deleteObject();
            applyForm(object, Form::Remove, key, QVariantList{QVariant(current)});
        }
    }

    // Each object's own first argument.
    const QVariant first = arguments.value(0);
    // Starts with the argument unchanged for each object; the branches below replace it only for
    // the forms that take elements.
    std::vector<QVariant> firsts(size_t(objects_.size()), first);
    QVariantList passedToDelete;
    if (isList(first)) {
        const QVariantList elements = first.toList();
        const bool adding = addPattern().matches(operation) || insertPattern().matches(operation)
                            || setPattern().matches(operation);
        // The general removal pattern also lets "removeSplitsAtIndexes:" in here, which is
        // harmless: plain indexes come back from perObjectValue() unchanged.
        if (adding || removePattern().matches(operation)) {
            for (qsizetype j = 0; j < objects_.size(); ++j) {
                QVariantList own;
                own.reserve(elements.size());
                for (const QVariant& element : elements)
                    own.append(perObjectValue(element, j, adding && duplicate));
                firsts[size_t(j)] = own;
            }
            if (adding && duplicate)
                passedToDelete = elements;
        }
    } else if (!isNone(first)) {
        const bool adding = addObjectPattern().matches(operation) || setPattern().matches(operation)
                            || insertObjectPattern().matches(operation);
        if (adding || removeObjectPattern().matches(operation)) {
            for (qsizetype j = 0; j < objects_.size(); ++j)
                firsts[size_t(j)] = perObjectValue(first, j, adding && duplicate);
            if (adding && duplicate)
                passedToDelete = {first};
        }
    }
    // Runs after the copies are made, because they are taken from these originals. Proxies are
    // skipped by modelObject(), so their objects are not deleted here.
    for (const QVariant& element : std::as_const(passedToDelete))
        if (QBObject* model = modelObject(element))
            model->deleteObject();

    QVariantList results;
    bool none = false;
    const QList<QBRuntimeObject*> objects = objects_; // a call may change the selection
    for (qsizetype j = 0; j < objects.size(); ++j) {
        QBRuntimeObject* object = objects[j];
        if (!object)
            continue;
        QVariantList own = arguments;
        if (!own.isEmpty())
            own[0] = firsts[size_t(j)];
        // The function wins even when the name has a mutator form. The property table route
        // collects no results, so its merged answer is an invalid value and success cannot be read
        // from it.
        if (function) {
            QVariant result = function(object, own);
            none = none || isNone(result);
            results.append(std::move(result));
        } else {
            applyForm(object, form, formKey, own);
        }
    }

    const QVariant merged = results.isEmpty() || none ? QVariant() : merge(operation, results);
    if (cachedKeys_.contains(operation))
        caches_.insert(operation, merged);
    return merged;
}

void QBMasterObject::setDuplicatesArgument(bool duplicates, const QString& key)
{
    if (duplicates)
        duplicatedKeys_.insert(key);
    else
        duplicatedKeys_.remove(key);
}

void QBMasterObject::setResultsBlock(const ResultsBlock& block, const QString& key)
{
    // An empty function removes the entry, which brings back the plain comparison of values.
    if (block)
        resultsBlocks_.insert(key, block);
    else
        resultsBlocks_.remove(key);
}

void QBMasterObject::setCachesResult(bool caches, const QString& key)
{
    // Returning early keeps the counts balanced: a cached key holds exactly one count on its path,
    // however often caching is switched on.
    if (caches == cachedKeys_.contains(key))
        return;
    if (caches) {
        cachedKeys_.insert(key);
        addObservedKeyPath(key);
    } else {
        cachedKeys_.remove(key);
        // A key no longer cached must not answer a value stored while it was.
        caches_.remove(key);
        removeObservedKeyPath(key);
    }
}

void QBMasterObject::addObserver(const void* observer, const QString& keyPath, ObserverCallback callback,
                                 void* context)
{
    // Registering the same observer twice gives two records and two counts, and each record is
    // called.
    observers_[keyPath].append({observer, context, std::move(callback)});
    addObservedKeyPath(keyPath);
}

void QBMasterObject::removeObserver(const void* observer, const QString& keyPath)
{
    auto found = observers_.find(keyPath);
    if (found == observers_.end())
        return;
    // The number of records removed decides how many counts are given back below, so the objects
    // stay observed for as long as another observer or the cache needs the path.
    const qsizetype removed =
        found->removeIf([observer](const ObservationInfo& info) { return info.observer == observer; });
    if (found->isEmpty())
        observers_.erase(found);
    for (qsizetype i = 0; i < removed; ++i)
        removeObservedKeyPath(keyPath);
}

void QBMasterObject::removeObserver(const void* observer, const QString& keyPath, void* context)
{
    auto found = observers_.find(keyPath);
    if (found == observers_.end())
        return;
    // Only records with this context go; the observer's registrations under other contexts stay.
    const qsizetype removed = found->removeIf([observer, context](const ObservationInfo& info) {
        return info.observer == observer && info.context == context;
    });
    if (found->isEmpty())
        observers_.erase(found);
    for (qsizetype i = 0; i < removed; ++i)
        removeObservedKeyPath(keyPath);
}

void QBMasterObject::notifyObservers(const QString& keyPath)
{
    // The loop runs over its own copy of the list, so a callback may add or remove observers
    // without disturbing it. One added meanwhile first hears the next notice.
    const QList<ObservationInfo> records = observers_.value(keyPath);
    for (const ObservationInfo& record : records)
        if (record.callback)
            record.callback(this, keyPath, record.context);
}

void QBMasterObject::addObservedKeyPath(const QString& keyPath)
{
    // Only the first count attaches to the objects. A cached key with two observers stands at 3,
    // and the path is released at the third removal.
    if (++observedKeyPaths_[keyPath] == 1)
        observeKeyPath(keyPath);
}

void QBMasterObject::removeObservedKeyPath(const QString& keyPath)
{
    const auto found = observedKeyPaths_.find(keyPath);
    if (found == observedKeyPaths_.end())
        return;
    if (--*found == 0) {
        observedKeyPaths_.erase(found);
        observations_.erase(keyPath);
    }
}

void QBMasterObject::observeKeyPath(const QString& keyPath)
{
    std::vector<QBObservation>& tokens = observations_[keyPath];
    // Old tokens go first so that no object is observed twice for a path. Null entries get no
    // token, so token positions need not match object positions.
    tokens.clear();
    for (QBRuntimeObject* object : std::as_const(objects_))
        if (object)
            tokens.push_back(object->observe(
                keyPath, [this](QBRuntimeObject*, const QString& path, const QBKeyValueChange&) { objectChanged(path); }));
}

void QBMasterObject::objectChanged(const QString& keyPath)
{
    // A change for a path that is no longer counted is ignored.
    if (!observedKeyPaths_.contains(keyPath))
        return;
    // The cached value is dropped at once and not with the queued notice, so that a read in
    // between already merges the new values.
    if (cachedKeys_.contains(keyPath))
        caches_.remove(keyPath);
    QBBufferedCaller::forTarget(this).send(QStringLiteral("notifyObservers:"), {keyPath},
                                           [this, keyPath] { notifyObservers(keyPath); });
}
