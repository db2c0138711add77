/*
 * Checks reading and writing objects by key and key path, and the class descriptors that make it
 * possible. The fixture classes get their property tables from the definitions below them, and the
 * tests reach the accessors through those tables. KvcPerson has a property of each kind used here,
 * KvcEmployee and KvcRow add inheritance, and KvcTag serves as the unrelated class that must be
 * refused. Objects are linked by plain pointers and mostly live on the stack of the test.
 */
#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <QVariantHash>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

class KvcTag : public QBRuntimeObject {
    QB_RUNTIME_CLASS(KvcTag)
public:
    // The default lets KvcRow and the tests make a tag without a title.
    explicit KvcTag(QString title = {}) : title_(std::move(title)) {}
    QString title() const { return title_; }

private:
    QString title_;
};

// Holds its partner, children and tags without owning them: nothing here deletes them, so they
// must stay alive while they are reached through a person.
class KvcPerson : public QBRuntimeObject {
    QB_RUNTIME_CLASS(KvcPerson)
public:
    KvcPerson() = default;
    explicit KvcPerson(QString name, int age = 0) : name_(std::move(name)), age_(age) {}

    // Returns a reference on purpose: addressOf can hand out the stored name only because the
    // getter does not copy it.
    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    int age() const { return age_; }
    void setAge(int age) { setAndNotify(age_, age, u"age"); }
    KvcPerson* partner() const { return partner_; }
    void setPartner(KvcPerson* partner) { setAndNotify(partner_, partner, u"partner"); }
    QList<KvcPerson*> children() const { return children_; }
    // The index must lie between 0 and the current size, as QList::insert requires.
    void insertChild(KvcPerson* child, qsizetype index) { children_.insert(index, child); }
    void removeChildAt(qsizetype index) { children_.removeAt(index); }
    QSet<KvcTag*> tags() const { return tags_; }
    void addTag(KvcTag* tag) { tags_.insert(tag); }
    void removeTag(KvcTag* tag) { tags_.remove(tag); }
    QVariantMap info() const { return info_; }
    void setInfo(const QVariantMap& info) { info_ = info; }
    // Computed on each call, for example "Anna (40)", so it has no setter and no stored value to
    // point to.
    QString title() const { return name_ + QStringLiteral(" (%1)").arg(age_); }

private:
    QString name_;
    int age_ = 0;
    KvcPerson* partner_ = nullptr;
    QList<KvcPerson*> children_;
    QSet<KvcTag*> tags_;
    QVariantMap info_;
};

class KvcEmployee : public KvcPerson {
    QB_RUNTIME_CLASS(KvcEmployee)
public:
    using KvcPerson::KvcPerson;
    QString employer() const { return QStringLiteral("Zelvano"); }
};

// A descriptor with class-level facts of its own, as a subsystem declares them.
class KvcTableClass : public QBClass {
public:
    // Name and superclass go on to QBClass; the table name is the extra fact that a subsystem's
    // descriptor carries.
    KvcTableClass(QString name, const QBClass* superclass, QString table)
        : QBClass(std::move(name), superclass), table(std::move(table))
    {
    }
    QString table;
};

// Described by a KvcTableClass instead of a plain QBClass, while its title comes from KvcTag.
class KvcRow : public KvcTag {
    QB_RUNTIME_CLASS(KvcRow)
public:
    int index() const { return 3; }
};

} // namespace

// The parenthesised list holds the constructor arguments that follow name and superclass, here the
// table name.
QB_DEFINE_RUNTIME_CLASS_AS(KvcTableClass, (QStringLiteral("KvcRows")), KvcRow, KvcTag, [](QBClassBuilder<KvcRow>& c) {
    c.property("index", &KvcRow::index);
})

QB_DEFINE_RUNTIME_CLASS(KvcTag, QBRuntimeObject, [](QBClassBuilder<KvcTag>& c) {
    // No setter makes the title read-only, and without creatable() the class answers canCreate()
    // with false.
    c.property("title", &KvcTag::title);
})

QB_DEFINE_RUNTIME_CLASS(KvcPerson, QBRuntimeObject, [](QBClassBuilder<KvcPerson>& c) {
    c.property("name", &KvcPerson::name, &KvcPerson::setName);
    c.property("age", &KvcPerson::age, &KvcPerson::setAge);
    c.property("partner", &KvcPerson::partner, &KvcPerson::setPartner);
    // A list is changed by position and a set by element, so each names its own pair of mutators;
    // insertValueForKey works on the first kind and addValueForKey on the second.
    c.list("children", &KvcPerson::children).insert(&KvcPerson::insertChild).removeAt(&KvcPerson::removeChildAt);
    c.set("tags", &KvcPerson::tags).add(&KvcPerson::addTag).remove(&KvcPerson::removeTag);
    c.property("info", &KvcPerson::info, &KvcPerson::setInfo);
    // Names the keys the text is built from, since a getter alone does not reveal them.
    c.property("title", &KvcPerson::title).dependsOn({"name", "age"});
    // Allows create() to make a person from the class descriptor.
    c.creatable();
})

QB_DEFINE_RUNTIME_CLASS(KvcEmployee, KvcPerson, [](QBClassBuilder<KvcEmployee>& c) {
    c.property("employer", &KvcEmployee::employer);
})

TEST(KeyValueCoding, PropertyTableDescribesClassAndInheritance)
{
    const QBClass& cls = KvcEmployee::staticClass();
    EXPECT_EQ(cls.name(), QStringLiteral("KvcEmployee"));
    EXPECT_EQ(cls.superclass(), &KvcPerson::staticClass());
    EXPECT_TRUE(cls.isSubclassOf(QBRuntimeObject::staticClass()));
    QStringList names;
    for (const QBProperty* property : cls.properties())
        names << property->name;
    // Inherited properties come first, then the class's own, both in the order their definitions
    // declare them; reordering a definition changes this text.
    EXPECT_EQ(names.join(','), QStringLiteral("name,age,partner,children,tags,info,title,employer"));

    const QBProperty* partner = cls.property("partner");
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->kind, QBProperty::Kind::Object);
    // A class has one descriptor, so comparing addresses is enough to compare classes.
    EXPECT_EQ(&partner->elementClass(), &KvcPerson::staticClass());
    EXPECT_EQ(cls.property("children")->kind, QBProperty::Kind::List);
    EXPECT_EQ(cls.property("tags")->kind, QBProperty::Kind::Set);
    EXPECT_TRUE(cls.property("title")->isReadOnly());
    EXPECT_EQ(cls.keyPathsForValuesAffecting("title"), (QStringList{"name", "age"}));
    EXPECT_EQ(cls.property("missing"), nullptr);

    KvcEmployee employee;
    EXPECT_EQ(&employee.objectClass(), &cls);
    EXPECT_TRUE(employee.isKindOfClass(KvcPerson::staticClass()));
    EXPECT_FALSE(employee.isKindOfClass(KvcTag::staticClass()));
}

// Readers that only look (an export) take a by-reference getter's stored value in place and
// a pointer getter's pointer as it is; neither is offered where it would not be exact.
TEST(KeyValueCoding, StoredValuesAndPointersWithoutCopies)
{
    const QBClass& cls = KvcEmployee::staticClass();
    KvcPerson partner(QStringLiteral("Ada"));
    KvcEmployee employee(QStringLiteral("Bob"), 41);
    employee.setPartner(&partner);

    const QBProperty* name = cls.property("name");
    const QString* stored = name->addressOf<QString>(employee);
    ASSERT_NE(stored, nullptr);
    // The address is that of the member itself, not of a copy, so it holds only as long as
    // employee lives.
    EXPECT_EQ(stored, &employee.name());
    employee.setName(QStringLiteral("Robert"));
    // The pointer was taken before the name changed; it shows the new text because the setter
    // assigns to the same member.
    EXPECT_EQ(*stored, QStringLiteral("Robert"));
    EXPECT_EQ(name->addressOf<QVariant>(employee), nullptr); // another type: none

    // These getters return by value, so there is no lasting object whose address could be given.
    for (const char* byValue : {"age", "title", "employer", "children"}) {
        SCOPED_TRACE(byValue);
        EXPECT_FALSE(cls.property(byValue)->getAddress);
    }
    // Lists and sets of pointers count as values here: only a getter that returns a single pointer
    // offers getPointer.
    for (const char* notPointer : {"name", "age", "children", "tags", "info"}) {
        SCOPED_TRACE(notPointer);
        EXPECT_FALSE(cls.property(notPointer)->getPointer);
    }

    const QBProperty* partnerProperty = cls.property("partner");
    ASSERT_TRUE(partnerProperty->getPointer);
    EXPECT_EQ(partnerProperty->getPointer(employee), static_cast<const void*>(&partner));
    employee.setPartner(nullptr);
    EXPECT_EQ(partnerProperty->getPointer(employee), nullptr);
}

TEST(KeyValueCoding, DescriptorOfADerivedKind)
{
    // staticClass() gives a plain QBClass, so the cast proves that the descriptor really is of the
    // derived kind.
    const auto* cls = dynamic_cast<const KvcTableClass*>(&KvcRow::staticClass());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->table, QStringLiteral("KvcRows"));
    EXPECT_EQ(cls->name(), QStringLiteral("KvcRow"));
    KvcRow row;
    EXPECT_EQ(row.valueForKey("index"), QVariant(3));
    EXPECT_EQ(row.valueForKey("title"), QVariant(QString())); // inherited
}

TEST(KeyValueCoding, ClassRegistryIsClosed)
{
    // Asked before anything is registered here: having a descriptor does not make a class known by
    // name.
    EXPECT_EQ(QBClass::classNamed("KvcEmployee"), nullptr); // declared, never registered
    QBClass::registerClass(KvcPerson::staticClass());
    ASSERT_EQ(QBClass::classNamed("KvcPerson"), &KvcPerson::staticClass());
    EXPECT_EQ(QBClass::classNamed("KvcNoSuchClass"), nullptr);
    // The name leads to a descriptor and the descriptor to a new object, whose class must be that
    // same descriptor.
    auto made = QBClass::classNamed("KvcPerson")->create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&made->objectClass(), &KvcPerson::staticClass());
    EXPECT_FALSE(KvcTag::staticClass().canCreate());
}

TEST(KeyValueCoding, CommonClass)
{
    const QBClass& root = QBRuntimeObject::staticClass();
    const QBClass& person = KvcPerson::staticClass();
    const QBClass& employee = KvcEmployee::staticClass();
    const QBClass& tag = KvcTag::staticClass();
    // The nearest shared ancestor, whichever way round the two are given. Classes on separate
    // branches meet at the root, and a null on either side gives null.
    EXPECT_EQ(QB::CommonClass(&person, &employee), &person);
    EXPECT_EQ(QB::CommonClass(&employee, &person), &person);
    EXPECT_EQ(QB::CommonClass(&employee, &tag), &root);
    EXPECT_EQ(QB::CommonClass(&tag, &tag), &tag);
    EXPECT_EQ(QB::CommonClass(&tag, nullptr), nullptr);
    EXPECT_EQ(QB::CommonClass(nullptr, nullptr), nullptr);
}

TEST(KeyValueCoding, ValueForKeyAndSetValueForKey)
{
    KvcPerson anna("Anna", 40);
    KvcPerson ben("Ben");
    EXPECT_EQ(anna.valueForKey("name"), QVariant(QStringLiteral("Anna")));
    EXPECT_EQ(anna.valueForKey("age"), QVariant(40));
    EXPECT_EQ(qbUnwrap(anna.valueForKey("self")), &anna);
    // Reading an undeclared key gives the same invalid value as reading a null partner; only
    // setting one is treated as a fault, at the end of this test.
    EXPECT_FALSE(anna.valueForKey("missing").isValid());
    EXPECT_FALSE(anna.valueForKey("partner").isValid());

    struct Case {
        const char* key;
        QVariant value;
        bool accepted;
    };
    // The rows run in order on the same person, so each starts from what the accepted ones before
    // it left behind.
    const Case cases[] = {
        {"name", QStringLiteral("Anne"), true},
        {"name", QVariant(), true}, // clears the text
        {"age", 41, true},
        {"age", QStringLiteral("42"), true}, // converted
        {"age", QStringLiteral("many"), false},
        {"age", QVariant(), false}, // a number refuses a null
        {"partner", qbWrap(&ben), true},
        {"partner", qbWrap(new KvcTag), false}, // wrong class
        {"partner", QStringLiteral("Ben"), false},
        {"title", QStringLiteral("x"), false}, // read-only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anna.setValueForKey(c.value, c.key), c.accepted) << c.key << " " << c.value.toString().toStdString();
        // A null has no text to compare and is checked after the loop. The others are compared as
        // text because the string "42" comes back as the number 42.
        if (c.accepted && c.value.isValid()) {
            EXPECT_EQ(anna.valueForKey(c.key).toString(), c.value.toString()) << c.key;
        }
    }
    // Row 7, counted from 0, holds the tag made with new, and nobody else owns it. The index has
    // to follow when rows are added or moved.
    delete qbUnwrap(cases[7].value);
    // What the rows leave behind: the null cleared the name, "42" was the last age accepted, and
    // the refused values after it changed nothing.
    EXPECT_EQ(anna.name(), QString());
    EXPECT_EQ(anna.age(), 42);
    EXPECT_EQ(anna.partner(), &ben);
    // A pointer accepts a null and is cleared, unlike the number above.
    EXPECT_TRUE(anna.setValueForKey(QVariant(), "partner"));
    EXPECT_EQ(anna.partner(), nullptr);
    // A key the class does not declare is a fault: it stops a debug build.
#ifdef QT_NO_DEBUG
    EXPECT_FALSE(anna.setValueForKey(1, "missing"));
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(anna.setValueForKey(1, "missing"), "KvcPerson declares no key \"missing\"");
#endif
}

TEST(KeyValueCoding, ToManyMutators)
{
    KvcPerson parent("P");
    KvcPerson a("A"), b("B");
    KvcTag red("red");
    EXPECT_TRUE(parent.insertValueForKey("children", qbWrap(&a), 0));
    // Inserting at 0 pushes a to the second place, which gives b, a.
    EXPECT_TRUE(parent.insertValueForKey("children", qbWrap(&b), 0));
    EXPECT_EQ(parent.children(), (QList<KvcPerson*>{&b, &a}));
    EXPECT_FALSE(parent.insertValueForKey("children", qbWrap(&red), 0)); // wrong element class
    // Takes out b, so a refused tag that had slipped in at 0 would show in the next check.
    EXPECT_TRUE(parent.removeValueForKeyAtIndex("children", 0));
    EXPECT_EQ(parent.children(), (QList<KvcPerson*>{&a}));
    EXPECT_TRUE(parent.addValueForKey("tags", qbWrap(&red)));
    EXPECT_EQ(parent.tags().size(), 1);
    EXPECT_TRUE(parent.removeValueForKey("tags", qbWrap(&red)));
    EXPECT_TRUE(parent.tags().isEmpty());
    EXPECT_FALSE(parent.addValueForKey("children", qbWrap(&a))); // a list has no add
    // A single value has no positions to insert at.
    EXPECT_FALSE(parent.insertValueForKey("name", QStringLiteral("x"), 0));
}

TEST(KeyValueCoding, KeyPaths)
{
    KvcPerson anna("Anna", 40), ben("Ben", 42), carl("Carl", 10), dora("Dora", 8);
    KvcTag red("red"), blue("blue");
    // The graph for the paths: Anna and Ben are each other's partner, Anna has the children Carl
    // and Dora, and Carl's partner is Dora, who has none. So partner.partner.partner.age goes from
    // Anna to Ben, Anna and Ben again, and ends at 42.
    anna.setPartner(&ben);
    ben.setPartner(&anna);
    anna.insertChild(&carl, 0);
    anna.insertChild(&dora, 1);
    carl.setPartner(&dora);
    carl.addTag(&red);
    dora.addTag(&red);
    dora.addTag(&blue);
    // Mixes a map with a nested hash, so "info.address.zip" has to step through both kinds.
    anna.setInfo({{"city", QStringLiteral("Brno")}, {"address", QVariantHash{{"zip", QStringLiteral("60200")}}}});

    const QVariant root = qbWrap(&anna);
    struct Case {
        const char* path;
        QVariant expected;
    };
    const Case cases[] = {
        {"name", QStringLiteral("Anna")},
        {"self.name", QStringLiteral("Anna")},
        {"partner.name", QStringLiteral("Ben")},
        {"partner.partner.partner.age", 42},
        {"partner.self.partner.name", QStringLiteral("Anna")},
        {"children.name", QVariantList{QStringLiteral("Carl"), QStringLiteral("Dora")}},
        // A missing partner gives a null in the mapped list.
        {"children.partner.name", QVariantList{QStringLiteral("Dora"), QVariant()}},
        {"info.city", QStringLiteral("Brno")},
        {"info.address.zip", QStringLiteral("60200")},
        {"info.missing", QVariant()},
        {"name.length", QVariant()},
        {"missing.name", QVariant()},
        {"partner.missing", QVariant()},
    };
    // The same path is asked in three ways, from a wrapped object, through the object's own method
    // and with a ready QBKeyPath, and they must agree.
    for (const Case& c : cases) {
        EXPECT_EQ(qbValueForKeyPath(root, QString::fromLatin1(c.path)), c.expected) << c.path;
        EXPECT_EQ(anna.valueForKeyPath(c.path), c.expected) << c.path;
        EXPECT_EQ(qbValueForKeyPath(&anna, QBKeyPath(c.path)), c.expected) << c.path;
    }

    // Sets: nulls and repeats are left out; nested to-many paths nest.
    const QVariantList tagTitles = carl.valueForKeyPath("tags.title").toList();
    EXPECT_EQ(tagTitles, QVariantList{QStringLiteral("red")});
    // One inner list for each child, not a single flat one: red for Carl, red and blue for Dora.
    const QVariantList nested = anna.valueForKeyPath("children.tags.title").toList();
    ASSERT_EQ(nested.size(), 2);
    EXPECT_EQ(nested[0], QVariant(QVariantList{QStringLiteral("red")}));
    QStringList doraTags = nested[1].toStringList();
    // The tags come from a QSet, which has no fixed order, so they are sorted before comparing.
    doraTags.sort();
    EXPECT_EQ(doraTags, (QStringList{"blue", "red"}));

    // Plain maps and lists as receivers.
    const QVariantMap map{{"a", QVariantMap{{"b", 7}}}};
    EXPECT_EQ(qbValueForKeyPath(map, "a.b"), QVariant(7));
    // A list is mapped element by element and keeps repeats, so two equal maps give 7 twice.
    EXPECT_EQ(qbValueForKeyPath(QVariantList{map, map}, "a.b"), QVariant(QVariantList{7, 7}));
    // "self" works on any value, even a plain string.
    EXPECT_EQ(qbValueForKey(QStringLiteral("x"), "self"), QVariant(QStringLiteral("x")));
    EXPECT_FALSE(qbValueForKeyPath(QVariant(), "a").isValid());

    // The path up to the last key finds the receiver, here Ben, and the last key is set on it.
    EXPECT_TRUE(qbSetValueForKeyPath(&anna, QStringLiteral("Bert"), "partner.name"));
    EXPECT_EQ(ben.name(), QStringLiteral("Bert"));
    // Here the receiver would be a map, not an object, and the set is refused.
    EXPECT_FALSE(qbSetValueForKeyPath(&anna, QStringLiteral("x"), "info.city"));
    EXPECT_TRUE(qbHasProperty(root, "partner"));
    // An entry of a map can be read by key but does not count as a property.
    EXPECT_FALSE(qbHasProperty(map, "a"));
}

TEST(KeyValueCoding, WrapHelpers)
{
    KvcPerson a("A"), b("B");
    KvcTag t;
    const QVariant list = qbWrapList(QList<KvcPerson*>{&a, &b});
    EXPECT_EQ(qbUnwrapList<KvcPerson>(list), (QList<KvcPerson*>{&a, &b}));
    // Unwrapping as the wrong class gives null instead of a pointer of a false type.
    EXPECT_EQ(qbUnwrap<KvcTag>(qbWrap(&a)), nullptr);
    EXPECT_EQ(qbUnwrap<KvcPerson>(qbWrap(&a)), &a);
    EXPECT_EQ(qbWrap(&a), qbWrap(&a)); // equality is identity
    EXPECT_NE(qbWrap(&a), qbWrap(&b));
    // A null pointer becomes an invalid value rather than a wrapped null, so isValid() is enough
    // to test for an object.
    EXPECT_FALSE(qbWrap(nullptr).isValid());
    EXPECT_EQ(qbUnwrap(QVariant(5)), nullptr);
}
