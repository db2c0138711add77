#include "foundation/QBObserverCollections.h"

#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

class Element : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Element)
};
QB_DEFINE_RUNTIME_CLASS(Element, QBRuntimeObject, [](QBClassBuilder<Element>&) {})

// Collections of every form an observer may list: a set and a list of a registered
// element type, a list of another type, a value and an object.
class Holder : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Holder)
public:
    QSet<Element*> set;
    QList<Element*> list;
    QList<Holder*> holders;
    Holder* next = nullptr;

    QSet<Element*> setValue() const { return set; }
    const QList<Element*>& listValue() const { return list; }
    QList<Holder*> holdersValue() const { return holders; }
    Holder* nextValue() const { return next; }
};
QB_DEFINE_RUNTIME_CLASS(Holder, QBRuntimeObject, [](QBClassBuilder<Holder>& c) {
    c.set("set", &Holder::setValue);
    c.list("list", &Holder::listValue);
    c.list("holders", &Holder::holdersValue);
    c.property("next", &Holder::nextValue);
    QBObserverCollections::registerCollectionsOf<Element>();
})

// A subclass that gives the set another getter: its own is read.
class ReversedHolder : public Holder {
    QB_RUNTIME_CLASS(ReversedHolder)
public:
    QList<Element*> reversed() const { return QList<Element*>(list.crbegin(), list.crend()); }
};
QB_DEFINE_RUNTIME_CLASS(ReversedHolder, Holder,
                        [](QBClassBuilder<ReversedHolder>& c) { c.list("list", &ReversedHolder::reversed); })

// A subclass that answers a declared key its own way: left to key-value coding.
class ProxyHolder : public Holder {
    QB_RUNTIME_CLASS(ProxyHolder)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("set"))
            return qbWrapList(list.mid(0, 1));
        return Holder::valueForKey(key);
    }
    bool valuesComeFromProperties() const override { return false; }
};
QB_DEFINE_RUNTIME_CLASS(ProxyHolder, Holder, [](QBClassBuilder<ProxyHolder>&) {})

// What the observer reads through key-value coding.
QList<QBRuntimeObject*> objectsOfValue(const QVariant& value)
{
    QList<QBRuntimeObject*> objects;
    if (value.metaType().id() != QMetaType::QVariantList)
        return objects;
    for (const QVariant& element : value.toList())
        if (QBRuntimeObject* object = qbUnwrap(element))
            objects.append(object);
    return objects;
}

} // namespace

TEST(ObserverCollections, ReadTheObjectsKeyValueCodingListsInItsOrder)
{
    std::vector<std::unique_ptr<Element>> elements;
    for (int i = 0; i < 300; ++i)
        elements.push_back(std::make_unique<Element>());
    QRandomGenerator random(5);
    const auto fill = [&](Holder& holder) {
        for (int i = 0; i < 200; ++i) {
            Element* element = elements[random.bounded(int(elements.size()))].get();
            holder.set.insert(element);
            // The list keeps repeats and nulls, which the observer's reading leaves out.
            holder.list.append(random.bounded(10) == 0 ? nullptr : element);
        }
    };
    Holder plain, empty, other;
    ReversedHolder reversed;
    ProxyHolder proxy;
    for (Holder* holder : std::initializer_list<Holder*>{&plain, &reversed, &proxy})
        fill(*holder);
    plain.holders = {&other, nullptr, &empty};
    plain.next = &other;
    struct Case {
        const char* name;
        const Holder* holder;
        const char* path;
        bool typed; // read through the getter
    };
    const Case cases[] = {
        {"a set", &plain, "set", true},
        {"a list with repeats and nulls", &plain, "list", true},
        {"an empty set", &empty, "set", true},
        {"a subclass's own getter", &reversed, "list", true},
        {"a list of an unregistered type", &plain, "holders", false},
        {"a longer path", &plain, "next.set", false},
        {"an object", &plain, "next", false},
        {"an unknown key", &plain, "missing", false},
        {"a class answering its keys itself", &proxy, "set", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QBKeyPath path{QString::fromLatin1(test.path)};
        const QList<QBRuntimeObject*> expected = objectsOfValue(qbValueForKeyPath(test.holder, path));
        QList<QBRuntimeObject*> read{nullptr};
        ASSERT_EQ(QBObserverCollections::appendObjects(test.holder, path, read), test.typed);
        if (test.typed)
            EXPECT_EQ(read.mid(1), expected); // appended after what the list held
        else
            EXPECT_EQ(read, QList<QBRuntimeObject*>{nullptr}); // nothing appended
    }
}
