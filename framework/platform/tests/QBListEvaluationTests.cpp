// Sorting and filtering whole lists take faster paths (keys computed per element,
// predicates prepared for the elements' class); they must answer exactly as the
// one-object operations do, for lists of one class, of several and of maps.
#include "platform/QBPredicate.h"
#include "platform/QBSortDescriptor.h"

#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "ZVTestEnvironment.h"

namespace {

class ListItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ListItem)
public:
    QVariant name, amount, count;
    ListItem* parent = nullptr;

    QVariant nameValue() const { return name; }
    QVariant amountValue() const { return amount; }
    QVariant countValue() const { return count; }
    ListItem* parentValue() const { return parent; }
};
QB_DEFINE_RUNTIME_CLASS(ListItem, QBRuntimeObject, [](QBClassBuilder<ListItem>& c) {
    c.property("name", &ListItem::nameValue);
    c.property("amount", &ListItem::amountValue);
    c.property("count", &ListItem::countValue);
    c.property("parent", &ListItem::parentValue);
})

// Another class with the same keys, one of them read differently.
class OtherItem : public ListItem {
    QB_RUNTIME_CLASS(OtherItem)
public:
    QVariant shoutedName() const { return name.toString().toUpper(); }
};
QB_DEFINE_RUNTIME_CLASS(OtherItem, ListItem,
                        [](QBClassBuilder<OtherItem>& c) { c.property("name", &OtherItem::shoutedName); })

// A class that answers a declared key its own way.
class ProxyItem : public ListItem {
    QB_RUNTIME_CLASS(ProxyItem)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("count"))
            return qint64(1000);
        return ListItem::valueForKey(key);
    }
    bool valuesComeFromProperties() const override { return false; }
};
QB_DEFINE_RUNTIME_CLASS(ProxyItem, ListItem, [](QBClassBuilder<ProxyItem>&) {})

QBDecimal dec(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

// Values of every kind the key paths of real lists give, nulls included.
struct Values {
    QRandomGenerator random {7};

    QVariant text()
    {
        static const char* texts[] = {"File 2", "file 10", "File 1", "caf\u00e9", "Cafe", "CAFE", "", "\u00e9t\u00e9",
                                      "Zebra", "zebra", "a", "A"};
        switch (random.bounded(10)) {
        case 0: return QVariant();
        case 1: return QString();
        case 2: return QStringLiteral("Payee %1").arg(random.bounded(300)); // many distinct texts
        default: return QString::fromUtf8(texts[random.bounded(int(std::size(texts)))]);
        }
    }
    QVariant decimal(bool wide)
    {
        if (random.bounded(12) == 0)
            return QVariant();
        if (wide && random.bounded(8) == 0)
            return QVariant::fromValue(dec("12345678901234567890.5"));
        return QVariant::fromValue(QBDecimal::fromParts(QBDecimal::Mantissa(random.bounded(500)),
                                                        -random.bounded(4), random.bounded(2) == 0));
    }
    QVariant number(bool mixed)
    {
        switch (mixed ? random.bounded(5) : random.bounded(3)) {
        case 0: return QVariant();
        case 1: return qint64(random.bounded(40)) - 20;
        case 2: return int(random.bounded(40)) - 20;
        case 3: return double(random.bounded(80)) / 2 - 20;
        default: return QVariant::fromValue(dec("2.5"));
        }
    }
};

class ListEvaluation : public testing::Test {
protected:
    void SetUp() override
    {
        Values values;
        for (int i = 0; i < 400; ++i) {
            const int kind = i % 13 == 5 ? 1 : (i % 17 == 3 ? 2 : 0);
            std::unique_ptr<ListItem> item = kind == 1 ? std::make_unique<OtherItem>()
                                           : kind == 2 ? std::make_unique<ProxyItem>()
                                                       : std::make_unique<ListItem>();
            item->name = values.text();
            item->amount = values.decimal(false);
            item->count = values.number(false);
            if (!items.empty() && i % 3 == 0)
                item->parent = items[size_t(values.random.bounded(int(items.size())))].get();
            items.push_back(std::move(item));
        }
        for (const auto& item : items)
            objects.append(qbWrap(item.get()));
        // Lists whose values mix families, or need more than the fast keys.
        for (int i = 0; i < 300; ++i)
            mixed.append(QVariantMap {{"name", values.text()}, {"amount", values.decimal(true)},
                                      {"count", values.number(true)}});
    }

    std::vector<std::unique_ptr<ListItem>> items;
    QVariantList objects, mixed;
};

// The order the descriptors define, one comparison at a time.
QVariantList referenceSort(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors)
{
    std::vector<qsizetype> order(size_t(elements.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        for (const QBSortDescriptor& d : descriptors) {
            if (const int c = d.compareObject(elements[a], elements[b]))
                return c < 0;
        }
        return false;
    });
    QVariantList out;
    for (const qsizetype i : order)
        out.append(elements[i]);
    return out;
}

// The same list of objects sorted as a list of pointers (no QVariant per element), wrapped
// again to be held to the list's own sort.
template <class Report>
QVariantList sortedAsPointers(const QVariantList& wrapped, const QList<QBSortDescriptor>& descriptors, Report* report)
{
    QList<QBRuntimeObject*> pointers;
    for (const QVariant& element : wrapped)
        pointers.append(qbUnwrap(element));
    QVariantList out;
    for (QBRuntimeObject* object : qbSortedArrayUsingDescriptors(pointers, descriptors, report))
        out.append(qbWrap(object));
    return out;
}

} // namespace

TEST_F(ListEvaluation, SortsAsTheDescriptorsCompare)
{
    ZVTestEnvironment::ScopedLocale locale("fr_FR");
    using C = QBSortDescriptor::Comparison;
    const QList<QList<QBSortDescriptor>> cases {
        {QBSortDescriptor("name"), QBSortDescriptor("amount", false)},
        {QBSortDescriptor::localizedStandardSortDescriptor("name", false), QBSortDescriptor("count")},
        {QBSortDescriptor("name", true, C::CaseInsensitiveCompare), QBSortDescriptor("count", false),
         QBSortDescriptor("amount")},
        {QBSortDescriptor("amount"), QBSortDescriptor::localizedStandardSortDescriptor("name")},
        {QBSortDescriptor("parent.name"), QBSortDescriptor("count", false)},
        {QBSortDescriptor("missing"), QBSortDescriptor("name", false)},
    };
    for (const auto& descriptors : cases) {
        SCOPED_TRACE(descriptors.first().key().toStdString() + " " + descriptors[1].key().toStdString());
        EXPECT_EQ(qbSortedArrayUsingDescriptors(objects, descriptors), referenceSort(objects, descriptors));
        EXPECT_EQ(qbSortedArrayUsingDescriptors(mixed, descriptors), referenceSort(mixed, descriptors));
        EXPECT_EQ(sortedAsPointers(objects, descriptors, static_cast<std::vector<char>*>(nullptr)),
                  referenceSort(objects, descriptors));
    }
}

TEST_F(ListEvaluation, LongListsSortAsTheDescriptorsCompare)
{
    // A long list is read in its objects' memory order, not its own: the result must not
    // show it. Each object comes ten times in a shuffled list, with maps among them (no
    // address at all), so that most neighbours tie and keep the list's order.
    QVariantList shuffled;
    for (int copy = 0; copy < 10; ++copy)
        shuffled += objects;
    shuffled += mixed;
    QRandomGenerator random(3);
    for (qsizetype i = shuffled.size() - 1; i > 0; --i)
        shuffled.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
    ASSERT_GT(shuffled.size(), 4096);
    // Texts alone give integer keys (the quick path, a radix sort of the keys in the
    // list's order); wide decimals and mixed numbers need the values.
    const QList<QList<QBSortDescriptor>> cases {
        {QBSortDescriptor("name", false)},
        {QBSortDescriptor("name"), QBSortDescriptor("parent.name", false)},
        {QBSortDescriptor::localizedStandardSortDescriptor("name")},
        {QBSortDescriptor("amount", false)},
        {QBSortDescriptor("name", false), QBSortDescriptor("count")},
        {QBSortDescriptor("count"), QBSortDescriptor("amount", false), QBSortDescriptor("name")},
    };
    for (const auto& descriptors : cases) {
        SCOPED_TRACE(descriptors.first().key().toStdString());
        const QVariantList expected = referenceSort(shuffled, descriptors);
        QBSortReport report;
        EXPECT_EQ(qbSortedArrayUsingDescriptors(shuffled, descriptors, &report), expected);
        std::vector<char> expectedEqual(size_t(expected.size()), 0);
        for (qsizetype k = 1; k < expected.size(); ++k)
            expectedEqual[size_t(k)] = std::all_of(descriptors.cbegin(), descriptors.cend(), [&](const QBSortDescriptor& d) {
                return d.compareObject(expected[k - 1], expected[k]) == 0;
            });
        EXPECT_EQ(report.equalToPrevious, expectedEqual);
        // Each place names the element's place in the list: equal maps are told apart by it.
        ASSERT_EQ(report.inputs.size(), size_t(expected.size()));
        std::vector<char> named(report.inputs.size(), 0);
        for (size_t k = 0; k < report.inputs.size(); ++k) {
            ASSERT_LT(report.inputs[k], quint32(shuffled.size()));
            EXPECT_EQ(shuffled[report.inputs[k]], expected[qsizetype(k)]);
            EXPECT_FALSE(named[report.inputs[k]]++);
        }
    }
    // Objects given as pointers, none among them, sort and report as their QVariants do.
    QVariantList pointers = shuffled;
    pointers.removeIf([](const QVariant& element) { return !qbUnwrap(element); });
    pointers += QVariantList(pointers.crbegin(), pointers.crend());
    for (qsizetype k = 0; k < pointers.size(); k += 97)
        pointers[k] = qbWrap(static_cast<QBRuntimeObject*>(nullptr));
    ASSERT_GT(pointers.size(), 4096);
    for (const auto& descriptors : cases) {
        SCOPED_TRACE("pointers " + descriptors.first().key().toStdString());
        QBSortReport expectedReport, report;
        const QVariantList expected = qbSortedArrayUsingDescriptors(pointers, descriptors, &expectedReport);
        EXPECT_EQ(expected, referenceSort(pointers, descriptors));
        EXPECT_EQ(sortedAsPointers(pointers, descriptors, &report), expected);
        EXPECT_EQ(report.equalToPrevious, expectedReport.equalToPrevious);
        EXPECT_EQ(report.inputs, expectedReport.inputs);
        EXPECT_EQ(report.kinds, expectedReport.kinds);
        std::vector<char> equal;
        EXPECT_EQ(sortedAsPointers(pointers, descriptors, &equal), expected);
        EXPECT_EQ(equal, expectedReport.equalToPrevious);
    }
}

namespace {

// Values read through typed getters, spread wide: an instant over centuries and a 48-bit
// integer do not fit one 64-bit key with the element's place.
class WideItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(WideItem)
public:
    QDateTime when;
    qint64 rank = 0;
    QString label;
    QBDecimal amount;

    const QDateTime& whenValue() const { return when; }
    qint64 rankValue() const { return rank; }
    const QString& labelValue() const { return label; }
    QBDecimal amountValue() const { return amount; }
};
QB_DEFINE_RUNTIME_CLASS(WideItem, QBRuntimeObject, [](QBClassBuilder<WideItem>& c) {
    c.property("when", &WideItem::whenValue);
    c.property("rank", &WideItem::rankValue);
    c.property("label", &WideItem::labelValue);
    c.property("amount", &WideItem::amountValue);
})

} // namespace

TEST(ListEvaluationWideKeys, LongListsOfWideKeysSortAsTheDescriptorsCompare)
{
    // A quarter of the values come from a few, so that many neighbours tie on one key or both.
    QRandomGenerator random(11);
    const auto pick = [&](quint64 wide, quint64 few) { return random.bounded(4) == 0 ? random.bounded(few) : random.generate64() % wide; };
    const QDateTime origin(QDate(1800, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<std::unique_ptr<WideItem>> items;
    QVariantList list;
    for (int i = 0; i < 6000; ++i) {
        auto item = std::make_unique<WideItem>();
        item->when = origin.addMSecs(qint64(pick(quint64(1) << 43, 8)) * 1000);
        item->rank = qint64(pick(quint64(1) << 48, 5)) - (qint64(1) << 47);
        item->label = QStringLiteral("Payee %1").arg(pick(5000, 6));
        item->amount = QBDecimal::fromParts(QBDecimal::Mantissa(pick(100000, 4)), -2, random.bounded(2) == 0);
        list.append(qbWrap(item.get()));
        items.push_back(std::move(item));
    }
    // Read in memory order, sorted in the list's: the two must not be confused.
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
    // Wide instants and integers take a pass per key; a wide key and a text fit one key
    // but not beside the element's number; texts and amounts fit one key with it.
    const QList<QList<QBSortDescriptor>> cases {
        {QBSortDescriptor("when"), QBSortDescriptor("rank")},
        {QBSortDescriptor("rank", false), QBSortDescriptor("when", false)},
        {QBSortDescriptor("when"), QBSortDescriptor("label", false)},
        {QBSortDescriptor("label"), QBSortDescriptor("rank", false)},
        {QBSortDescriptor("label"), QBSortDescriptor("amount", false)},
        {QBSortDescriptor("amount"), QBSortDescriptor("rank")},
    };
    for (const auto& descriptors : cases) {
        SCOPED_TRACE(descriptors.first().key().toStdString() + " " + descriptors[1].key().toStdString());
        const QVariantList expected = referenceSort(list, descriptors);
        QBSortReport report;
        EXPECT_EQ(sortedAsPointers(list, descriptors, &report), expected);
        std::vector<char> expectedEqual(size_t(expected.size()), 0);
        for (qsizetype k = 1; k < expected.size(); ++k)
            expectedEqual[size_t(k)] = std::all_of(descriptors.cbegin(), descriptors.cend(), [&](const QBSortDescriptor& d) {
                return d.compareObject(expected[k - 1], expected[k]) == 0;
            });
        EXPECT_EQ(report.equalToPrevious, expectedEqual);
    }
}

TEST(ListEvaluationWideKeys, LongListsInOrderOrOfSharedLowBitsSortAsTheDescriptorsCompare)
{
    // Instants of whole days share their low bits, which the keys may drop; a list already
    // in order (or in one with ties) needs no move at all. One odd instant shares nothing.
    struct Case {
        const char* name;
        int order; // 0 shuffled, 1 ascending, 2 descending
        int run; // elements of one day in a row; 0: all of one day
        bool oneOddSecond;
    };
    const Case cases[] = {
        {"shuffled days", 0, 1, false},           {"ascending days", 1, 1, false},
        {"descending days", 2, 1, false},         {"ascending, ties", 1, 3, false},
        {"ascending, one odd second", 1, 1, true}, {"shuffled, one odd second", 0, 1, true},
        {"one day", 0, 0, false},
    };
    const QList<QList<QBSortDescriptor>> orders {
        {QBSortDescriptor("when")},
        {QBSortDescriptor("when", false)},
        {QBSortDescriptor("when"), QBSortDescriptor("rank")},
        {QBSortDescriptor("when", false), QBSortDescriptor("label", false)},
    };
    const QDateTime origin(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    for (const Case& c : cases) {
        QRandomGenerator random(7);
        std::vector<std::unique_ptr<WideItem>> items;
        QVariantList list;
        for (int i = 0; i < 5000; ++i) {
            auto item = std::make_unique<WideItem>();
            item->when = origin.addDays(c.run == 0 ? 0 : i / c.run).addSecs(c.oneOddSecond && i == 2500 ? 1 : 0);
            item->rank = qint64(random.bounded(4));
            item->label = QStringLiteral("Payee %1").arg(random.bounded(3));
            list.append(qbWrap(item.get()));
            items.push_back(std::move(item));
        }
        if (c.order == 2)
            std::reverse(list.begin(), list.end());
        else if (c.order == 0)
            for (qsizetype i = list.size() - 1; i > 0; --i)
                list.swapItemsAt(i, qsizetype(random.bounded(quint32(i + 1))));
        for (const auto& descriptors : orders) {
            SCOPED_TRACE(std::string(c.name) + ", " + descriptors.first().key().toStdString()
                         + (descriptors.first().ascending() ? "" : " descending") + " by "
                         + std::to_string(descriptors.size()));
            const QVariantList expected = referenceSort(list, descriptors);
            EXPECT_EQ(qbSortedArrayUsingDescriptors(list, descriptors), expected);
            EXPECT_EQ(sortedAsPointers(list, descriptors, static_cast<std::vector<char>*>(nullptr)), expected);
        }
    }
}

namespace {

// Classes of WideItem that read its keys otherwise: by value and shifted, or their own
// way; and one with WideItem's own class table.
class ShiftedWideItem : public WideItem {
    QB_RUNTIME_CLASS(ShiftedWideItem)
public:
    QDateTime shiftedWhen() const { return when.addYears(1); }
    QString shoutedLabel() const { return label.toUpper(); }
};
QB_DEFINE_RUNTIME_CLASS(ShiftedWideItem, WideItem, [](QBClassBuilder<ShiftedWideItem>& c) {
    c.property("when", &ShiftedWideItem::shiftedWhen);
    c.property("label", &ShiftedWideItem::shoutedLabel);
})

class ProxyWideItem : public WideItem {
    QB_RUNTIME_CLASS(ProxyWideItem)
public:
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("when"))
            return when.addDays(-3);
        if (key == QLatin1String("rank"))
            return -rank;
        return WideItem::valueForKey(key);
    }
    bool valuesComeFromProperties() const override { return false; }
};
QB_DEFINE_RUNTIME_CLASS(ProxyWideItem, WideItem, [](QBClassBuilder<ProxyWideItem>&) {})

class PlainWideItem : public WideItem {};

} // namespace

TEST(ListEvaluationWideKeys, ObjectsOfSeveralClassesSortByEachOnesOwnReading)
{
    // Long runs of one class and single objects of another in between: each object's value
    // is read as its own class reads it, however often the class changes along the list.
    QRandomGenerator random(5);
    const QDateTime origin(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<std::unique_ptr<WideItem>> items;
    QVariantList list;
    for (int i = 0; i < 5000; ++i) {
        const quint32 kind = i % 500 < 400 ? 0 : random.bounded(4);
        std::unique_ptr<WideItem> item = kind == 1 ? std::make_unique<ShiftedWideItem>()
                                       : kind == 2 ? std::make_unique<ProxyWideItem>()
                                       : kind == 3 ? std::make_unique<PlainWideItem>()
                                                   : std::make_unique<WideItem>();
        item->when = origin.addDays(random.bounded(1000));
        item->rank = qint64(random.bounded(50)) - 25;
        item->label = QStringLiteral("payee %1").arg(random.bounded(40));
        item->amount = QBDecimal::fromParts(QBDecimal::Mantissa(random.bounded(1000)), -2, false);
        list.append(qbWrap(item.get()));
        items.push_back(std::move(item));
    }
    const QList<QList<QBSortDescriptor>> cases {
        {QBSortDescriptor("when"), QBSortDescriptor("rank")},
        {QBSortDescriptor("rank", false), QBSortDescriptor("label")},
        {QBSortDescriptor("label", false), QBSortDescriptor("amount")},
    };
    for (const auto& descriptors : cases) {
        SCOPED_TRACE(descriptors.first().key().toStdString() + " " + descriptors[1].key().toStdString());
        const QVariantList expected = referenceSort(list, descriptors);
        EXPECT_EQ(qbSortedArrayUsingDescriptors(list, descriptors), expected);
        EXPECT_EQ(sortedAsPointers(list, descriptors, static_cast<std::vector<char>*>(nullptr)), expected);
    }
}

// A value known by its address alone, as statuses are.
struct Marker {
    int number;
};
const Marker markers[3] = {{0}, {1}, {2}};

class MarkedItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(MarkedItem)
public:
    explicit MarkedItem(const Marker* marker = nullptr) : marker_(marker) {}
    const Marker* marker() const { return marker_; }

private:
    const Marker* marker_;
};
QB_DEFINE_RUNTIME_CLASS(MarkedItem, QBRuntimeObject, [](QBClassBuilder<MarkedItem>& c) {
    c.property("marker", &MarkedItem::marker);
})

TEST(PointerComparisons, AnswerByAddressAsTwoPointersOfOneTypeCompare)
{
    const auto marker = [](const Marker* m) { return QVariant::fromValue(m); };
    const int other = 0;
    struct Case {
        const char* name;
        QBPredicate predicate;
        std::function<bool(const Marker*)> expected;
    };
    const auto comparison = [](const char* op, const QVariant& value) {
        return *QBPredicate::comparisonPredicate(QStringLiteral("marker"), QString::fromLatin1(op), value);
    };
    const QList<Case> cases{
        {"equal", comparison("==", marker(&markers[0])), [](const Marker* m) { return m == &markers[0]; }},
        {"not equal", comparison("!=", marker(&markers[0])), [](const Marker* m) { return m != &markers[0]; }},
        {"in", comparison("IN", QVariantList{marker(&markers[0]), marker(&markers[2])}),
         [](const Marker* m) { return m == &markers[0] || m == &markers[2]; }},
        {"equal to none", comparison("==", marker(nullptr)), [](const Marker* m) { return m == nullptr; }},
        // A list with another kind of value, and a pointer of another type, take the general path.
        {"in, with a number", comparison("IN", QVariantList{marker(&markers[1]), 5}),
         [](const Marker* m) { return m == &markers[1]; }},
        {"another pointer type", comparison("==", QVariant::fromValue(&other)), [](const Marker*) { return false; }},
        {"not another pointer type", comparison("!=", QVariant::fromValue(&other)), [](const Marker*) { return true; }},
        // Compounds mix the getter's pointer with the general path within one evaluation.
        {"not equal and not another type",
         QBPredicate::andPredicate({comparison("!=", marker(&markers[1])), comparison("!=", QVariant::fromValue(&other))}),
         [](const Marker* m) { return m != &markers[1]; }},
        {"another type or in",
         QBPredicate::orPredicate({comparison("==", QVariant::fromValue(&other)),
                                   QBPredicate::notPredicate(comparison("IN", QVariantList{marker(&markers[0])}))}),
         [](const Marker* m) { return m != &markers[0]; }},
    };
    std::vector<std::unique_ptr<MarkedItem>> items;
    QVariantList list;
    for (const Marker* m : {&markers[0], &markers[1], &markers[2], static_cast<const Marker*>(nullptr), &markers[0]}) {
        items.push_back(std::make_unique<MarkedItem>(m));
        list.append(qbWrap(items.back().get()));
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QVariantList expected;
        for (const auto& item : items) {
            EXPECT_EQ(test.predicate.evaluateWithObject(qbWrap(item.get())), test.expected(item->marker()));
            // Prepared for the class, given the object itself or its QVariant.
            const QBPredicate::Evaluator evaluator(test.predicate, &item->objectClass());
            EXPECT_EQ(evaluator.evaluateWithObject(static_cast<const QBRuntimeObject*>(item.get())), test.expected(item->marker()));
            EXPECT_EQ(evaluator.evaluateWithObject(qbWrap(item.get())), test.expected(item->marker()));
            if (test.expected(item->marker()))
                expected.append(qbWrap(item.get()));
        }
        EXPECT_EQ(test.predicate.filteredArray(list), expected);
    }
}

TEST_F(ListEvaluation, FiltersAsEachObjectEvaluates)
{
    const auto comparison = [](const char* keyPath, const char* op, const QVariant& value) {
        return *QBPredicate::comparisonPredicate(QString::fromLatin1(keyPath), QString::fromLatin1(op), value);
    };
    const QList<QBPredicate> cases {
        comparison("count", ">=", 5),
        comparison("count", "<", qint64(-3)),
        comparison("count", "!=", 0),
        comparison("count", "=", 2.5),
        comparison("amount", "<", QVariant::fromValue(QBDecimal(0))),
        comparison("amount", "<=", QVariant::fromValue(dec("-1.5"))),
        comparison("amount", "==", 2),
        comparison("name", "BEGINSWITH[c]", "f"),
        comparison("parent.name", "==", "Zebra"),
        comparison("parent.count", ">", 0),
        QBPredicate::andPredicate({comparison("count", ">=", 0), comparison("amount", "<", 0),
                                   QBPredicate::notPredicate(comparison("name", "CONTAINS", "e"))}),
        QBPredicate::orPredicate({comparison("name", "=", QVariant()), comparison("count", "=", 1000)}),
    };
    const QList<QVariantList> lists {objects, mixed, objects + mixed};
    for (const QBPredicate& predicate : cases) {
        SCOPED_TRACE(predicate.predicateFormat().toStdString());
        for (const QVariantList& list : lists) {
            QVariantList expected;
            for (const QVariant& element : list)
                if (predicate.evaluateWithObject(element))
                    expected.append(element);
            EXPECT_EQ(predicate.filteredArray(list), expected);
        }
    }
}

namespace {

class TypedItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(TypedItem)
public:
    qint64 count = 0;
    int small = 0;
    QBDecimal amount;

    qint64 countValue() const { return count; }
    int smallValue() const { return small; }
    QBDecimal amountValue() const { return amount; }
};
QB_DEFINE_RUNTIME_CLASS(TypedItem, QBRuntimeObject, [](QBClassBuilder<TypedItem>& c) {
    c.property("count", &TypedItem::countValue);
    c.property("small", &TypedItem::smallValue);
    c.property("amount", &TypedItem::amountValue);
})

} // namespace

// Comparisons of typed numbers with constants are decided straight from the
// getters; the answers are those of the value comparison, not-a-number included.
TEST(ListEvaluationNumbers, TypedPropertiesCompareAsValues)
{
    TypedItem item;
    item.count = 7;
    item.small = -2;
    item.amount = QBDecimal::fromString(u"-12.50");
    TypedItem nan;
    nan.amount = QBDecimal::notANumber();
    const QVariant decimalNaN = QVariant::fromValue(QBDecimal::notANumber());
    const struct {
        const TypedItem* object;
        const char* keyPath;
        const char* op;
        QVariant value;
        bool expected;
    } cases[] = {
        {&item, "count", ">=", 7, true},
        {&item, "count", ">", qint64(7), false},
        {&item, "count", "!=", 8, true},
        {&item, "count", "<", 7.5, true}, // a double constant: the general comparison
        {&item, "small", "<", -1, true},
        {&item, "small", "==", qint64(-2), true},
        {&item, "amount", "<", QVariant::fromValue(QBDecimal(0)), true},
        {&item, "amount", "==", QVariant::fromValue(QBDecimal::fromString(u"-12.5")), true},
        {&item, "amount", ">=", QVariant::fromValue(QBDecimal::fromString(u"-12.49")), false},
        {&item, "amount", "<=", -12, true}, // an integer constant against a decimal
        {&nan, "amount", "<", QVariant::fromValue(QBDecimal(0)), false},
        {&nan, "amount", "!=", QVariant::fromValue(QBDecimal(0)), true},
        {&nan, "amount", "==", decimalNaN, true},
        {&item, "amount", "==", decimalNaN, false},
    };
    for (const auto& c : cases) {
        const QBPredicate p = *QBPredicate::comparisonPredicate(QString::fromLatin1(c.keyPath), QString::fromLatin1(c.op), c.value);
        SCOPED_TRACE(p.predicateFormat().toStdString());
        EXPECT_EQ(p.evaluateWithObject(c.object), c.expected);
        EXPECT_EQ(p.filteredArray({qbWrap(c.object)}).size(), c.expected ? 1 : 0);
    }
}
