/*
 * Puts a QBMasterObject in front of several objects and checks that it behaves like one of them.
 * Reads are merged into one value, or an invalid QVariant where the objects disagree; sets, list
 * changes and operations go out to the objects; their changes come back to observers as notices.
 * The small model classes below are registered with the runtime class system, which is how the
 * proxy reaches their keys by name. Observers are called from the event loop, so tests that count
 * notices must run processEvents first.
 */
#include "foundation/QBMasterObject.h"
#include "platform/QBClass.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A split whose copies go into the same deque as the original. Deleting only sets a flag, so a
// test can still look at a deleted split through its pointer. The pool is a deque because
// emplace_back there leaves existing elements where they are; a vector could move them and break
// the raw pointers.
class ProxySplit : public QBObject {
    QB_RUNTIME_CLASS(ProxySplit)
public:
    ProxySplit(std::deque<ProxySplit>* pool, int amount) : pool_(pool), amount_(amount) {}

    int amount() const { return amount_; }
    bool isDeleted() const { return deleted_; }
    QString objectID() const override { return QString::number(amount_); }
    // Needs a pool. Only the amount is carried over, so a copy of a deleted split starts out
    // undeleted.
    QBRuntimeObject* duplicate() override { return &pool_->emplace_back(pool_, amount_); }
    void deleteObject(bool) override { deleted_ = true; }

private:
    std::deque<ProxySplit>* pool_;
    int amount_;
    bool deleted_ = false;
};

// The model object behind the proxy. Its setters announce their changes, which caching and
// observing in the proxy depend on, and it can record renames and count reads.
class ProxyTransaction : public QBObject {
    QB_RUNTIME_CLASS(ProxyTransaction)
public:
    explicit ProxyTransaction(QString name = {}, QStringList* log = nullptr) : name_(std::move(name)), log_(log) {}

    QString objectID() const override { return name_; }
    const QString& name() const { return name_; }
    void setName(const QString& name)
    {
        // Written before the change, while name_ still holds the old name: renaming A to Rent logs
        // "A=Rent".
        if (log_)
            *log_ << name_ + "=" + name;
        setAndNotify(name_, name, u"name");
    }
    int amount() const
    {
        // Counting in the getter shows whether the proxy asked the object or answered from its
        // cache.
        ++reads;
        return amount_;
    }
    void setAmount(int amount) { setAndNotify(amount_, amount, u"amount"); }
    bool isCleared() const { return cleared_; }
    void setCleared(bool cleared) { setAndNotify(cleared_, cleared, u"isCleared"); }
    const QList<ProxySplit*>& splits() const { return splits_; }
    void insertSplit(ProxySplit* split, qsizetype index)
    {
        splits_.insert(index, split);
        // Sent once the list has changed, with the position of the new entry. The index must lie
        // between 0 and the size of the list.
        didChangeValueForKey(u"splits", QBKeyValueChange::insertion({index}));
    }
    void removeSplitAt(qsizetype index)
    {
        // Takes the pointer out of the list and no more; the split stays in its deque.
        splits_.removeAt(index);
        didChangeValueForKey(u"splits", QBKeyValueChange::removal({index}));
    }

    mutable int reads = 0;

private:
    QString name_;
    QStringList* log_;
    int amount_ = 0;
    bool cleared_ = false;
    QList<ProxySplit*> splits_;
};

// Adds nothing but a further level of inheritance, registered with ProxyTransaction as its parent,
// for the test of the common class.
class ProxyInvoice : public ProxyTransaction {
    QB_RUNTIME_CLASS(ProxyInvoice)
public:
    using ProxyTransaction::ProxyTransaction;
};

QList<QBRuntimeObject*> asObjects(std::initializer_list<QBRuntimeObject*> list)
{
    return QList<QBRuntimeObject*>(list);
}

} // namespace

QB_DEFINE_RUNTIME_CLASS(ProxySplit, QBRuntimeObject, [](QBClassBuilder<ProxySplit>& c) {
    c.property("amount", &ProxySplit::amount);
})
QB_DEFINE_RUNTIME_CLASS(ProxyTransaction, QBRuntimeObject, [](QBClassBuilder<ProxyTransaction>& c) {
    c.property("name", &ProxyTransaction::name, &ProxyTransaction::setName);
    c.property("amount", &ProxyTransaction::amount, &ProxyTransaction::setAmount);
    // Registered in its "is" form; MergedValues reads it as "cleared".
    c.property("isCleared", &ProxyTransaction::isCleared, &ProxyTransaction::setCleared);
    // Only the list and two index-based changes are registered. Operations such as
    // "addSplitsObject:" and "removeSplitsObject:" exist nowhere in these classes; the proxy
    // derives them from the key.
    c.list("splits", &ProxyTransaction::splits)
        .insert(&ProxyTransaction::insertSplit)
        .removeAt(&ProxyTransaction::removeSplitAt);
})
QB_DEFINE_RUNTIME_CLASS(ProxyInvoice, ProxyTransaction, [](QBClassBuilder<ProxyInvoice>&) {})

TEST(MasterObject, MergedValues)
{
    struct Case {
        QString first, second;
        bool withMergeFunction;
        QVariant expected;
    };
    // Equal values pass through, and differing ones give an invalid QVariant unless a merge
    // function is set for the key.
    const Case cases[] = {
        {"Rent", "Rent", false, "Rent"},
        {"Rent", "Food", false, QVariant()},
        {"Rent", "Food", true, "Rent+Food"},
        {"Rent", QString(), true, QVariant()}, // a missing value wins over the merge function
    };
    for (const Case& c : cases) {
        // The objects are declared before the proxy, here and in the other tests, so they outlive
        // it.
        ProxyTransaction a(c.first), b(c.second);
        QBMasterObject proxy(asObjects({&a, &b}));
        if (c.withMergeFunction)
            proxy.setResultsBlock(
                [](const QList<QBRuntimeObject*>&, const QVariantList& values) {
                    // The values come in the order of the objects, hence "Rent+Food" and not
                    // "Food+Rent".
                    return QVariant(values[0].toString() + "+" + values[1].toString());
                },
                "name");
        EXPECT_EQ(proxy.valueForKey("name"), c.expected) << c.first.toStdString() << "/" << c.second.toStdString();
    }

    ProxyTransaction a("A"), b("B");
    a.setCleared(true);
    b.setCleared(true);
    QBMasterObject proxy(asObjects({&a, &b}));
    EXPECT_EQ(proxy.valueForKey("cleared"), QVariant(true)); // the "is" form of the key
    // "self" is answered by the proxy and not merged from the objects.
    EXPECT_EQ(qbUnwrap(proxy.valueForKey("self")), &proxy);
    EXPECT_EQ(proxy.valueForKey("ID").toString().size(), 36); // its own property
}

TEST(MasterObject, SettingAKeySetsEveryObjectInOrder)
{
    QStringList log;
    ProxyTransaction a("A", &log), b("B", &log);
    QBMasterObject proxy(asObjects({&a, &b}));
    EXPECT_TRUE(proxy.setValueForKeyPath("Rent", "name"));
    EXPECT_EQ(log, (QStringList{"A=Rent", "B=Rent"}));
    EXPECT_EQ(proxy.valueForKey("name"), QVariant("Rent"));
}

TEST(MasterObject, AddingDuplicatedSplitReplacesDifferingSplits)
{
    std::deque<ProxySplit> splits;
    ProxyTransaction a("A"), b("B");
    ProxySplit* oldA = &splits.emplace_back(&splits, 1);
    ProxySplit* oldB = &splits.emplace_back(&splits, 2);
    a.insertSplit(oldA, 0);
    b.insertSplit(oldB, 0);
    // Belongs to neither transaction yet. With duplicating switched on it serves only as a
    // template for the copies.
    ProxySplit* added = &splits.emplace_back(&splits, 7);

    QBMasterObject proxy(asObjects({&a, &b}));
    proxy.setDuplicatesArgument(true, "splits");
    // Starts false, so the check below passes only if the call sets it.
    bool recognised = false;
    proxy.perform("addSplitsObject:", {qbWrap(added)}, {}, &recognised);
    EXPECT_TRUE(recognised);

    // The old splits, 1 and 2, differed, so both give way to the new one.
    EXPECT_TRUE(oldA->isDeleted());
    EXPECT_TRUE(oldB->isDeleted());
    // Each transaction received a copy, so the template is deleted as well.
    EXPECT_TRUE(added->isDeleted());
    ASSERT_EQ(a.splits().size(), 1);
    ASSERT_EQ(b.splits().size(), 1);
    EXPECT_NE(a.splits()[0], added);
    // Each transaction must hold a split of its own; with a shared one, changing it for a would
    // change it for b.
    EXPECT_NE(a.splits()[0], b.splits()[0]);
    EXPECT_EQ(a.splits()[0]->amount(), 7);
    EXPECT_FALSE(a.splits()[0]->isDeleted());

    // The single-insertion form also gives each object its own copy.
    ProxySplit* inserted = &splits.emplace_back(&splits, 9);
    // Index 0 puts the copies of 9 in front of the copies of 7, and this time nothing is replaced:
    // each list grows to two.
    proxy.perform("insertObject:inSplitsAtIndex:", {qbWrap(inserted), 0});
    ASSERT_EQ(a.splits().size(), 2);
    EXPECT_NE(a.splits()[0], b.splits()[0]);
    EXPECT_EQ(b.splits()[0]->amount(), 9);
}

TEST(MasterObject, ProxyArgumentGivesEachObjectItsCounterpart)
{
    std::deque<ProxySplit> splits;
    ProxyTransaction a("A"), b("B");
    ProxySplit* forA = &splits.emplace_back(&splits, 1);
    ProxySplit* forB = &splits.emplace_back(&splits, 2);
    // Lists the splits in the order in which the other proxy lists the transactions, so a is
    // paired with forA and b with forB.
    QBMasterObject argument(asObjects({forA, forB}));
    QBMasterObject proxy(asObjects({&a, &b}));
    proxy.setDuplicatesArgument(true, "splits");
    // The outer braces are the arguments of the call; the single argument is itself a list.
    // Although duplicating is on, the splits themselves are inserted, because the proxy argument
    // already holds one for each transaction.
    proxy.perform("addSplits:", {QVariant(QVariantList{qbWrap(&argument)})});
    EXPECT_EQ(a.splits(), QList<ProxySplit*>{forA});
    EXPECT_EQ(b.splits(), QList<ProxySplit*>{forB});
    EXPECT_FALSE(forA->isDeleted());

    proxy.perform("removeSplitsObject:", {qbWrap(&argument)});
    EXPECT_TRUE(a.splits().isEmpty());
    EXPECT_TRUE(b.splits().isEmpty());
}

TEST(MasterObject, OperationsRunOnEveryObjectAndMerge)
{
    ProxyTransaction a("A"), b("B");
    a.setAmount(5);
    b.setAmount(5);
    QBMasterObject proxy(asObjects({&a, &b}));
    int calls = 0;
    const auto doubled = [&calls](QBRuntimeObject* object, const QVariantList& arguments) {
        ++calls;
        // Both objects give 5 * 2 = 10, so the merged result is 10. The cast holds because this
        // proxy contains only ProxyTransactions.
        return QVariant(static_cast<ProxyTransaction*>(object)->amount() * arguments.value(0).toInt());
    };
    EXPECT_EQ(proxy.perform("amountTimes:", {2}, doubled), QVariant(10));
    EXPECT_EQ(calls, 2);

    // Results are kept from here on: the next call still runs on both objects (calls is 4) and the
    // one after it on none.
    proxy.setCachesResult(true, "amountTimes:");
    proxy.perform("amountTimes:", {2}, doubled);
    EXPECT_EQ(proxy.perform("amountTimes:", {2}, doubled), QVariant(10));
    EXPECT_EQ(calls, 4); // the second call came from the cache

    // Starts true, so the call has to clear it: no class here has "reconcile" and no function is
    // passed for it.
    bool recognised = true;
    EXPECT_EQ(proxy.perform("reconcile", {}, {}, &recognised), QVariant());
    EXPECT_FALSE(recognised);
}

TEST(MasterObject, CachedKeyIsReadAgainAfterAChange)
{
    ProxyTransaction a("A"), b("B");
    QBMasterObject proxy(asObjects({&a, &b}));
    proxy.setCachesResult(true, "amount");
    // Reset after caching is switched on, so that reads made by switching it on would not count.
    a.reads = b.reads = 0;
    EXPECT_EQ(proxy.valueForKey("amount"), QVariant(0));
    EXPECT_EQ(proxy.valueForKey("amount"), QVariant(0));
    // One read for each object; the second query did not reach them.
    EXPECT_EQ(a.reads + b.reads, 2);
    b.setAmount(3);
    // 0 and 3 no longer agree. The change of b alone made the proxy read both objects again, and
    // it did so without waiting for the event loop.
    EXPECT_EQ(proxy.valueForKey("amount"), QVariant());
    EXPECT_EQ(a.reads + b.reads, 4);

    proxy.setCachesResult(false, "amount");
    // The cache was kept up to date by observing the key, so switching it off must also end the
    // observation.
    EXPECT_EQ(proxy.observedKeyPathCount("amount"), 0);
    EXPECT_FALSE(a.isObserved());
}

TEST(MasterObject, ChangesOfManyObjectsGiveOneNoticePerEvent)
{
    // A deque, since the proxy holds the addresses of its elements while more are being added.
    std::deque<ProxyTransaction> transactions;
    QList<QBRuntimeObject*> objects;
    for (int i = 0; i < 10; ++i)
        objects << &transactions.emplace_back(QString::number(i));
    QBMasterObject proxy(objects);
    QStringList heard;
    int context = 0;
    // Only the addresses identify the observers; the values 1 and 2 label their notices.
    const int first = 1, second = 2;
    for (const int* observer : {&first, &second})
        proxy.addObserver(
            observer, "amount",
            [&heard, observer, &context](QBMasterObject* from, const QString& keyPath, void* given) {
                heard << QStringLiteral("%1 %2 %3").arg(*observer).arg(keyPath).arg(from->objects().size());
                EXPECT_EQ(given, &context);
            },
            &context);
    for (ProxyTransaction& transaction : transactions)
        transaction.setAmount(4);
    // Ten changes have happened, but notices wait for the event loop. Each observer then hears
    // once: two notices, not twenty.
    EXPECT_TRUE(heard.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (QStringList{"1 amount 10", "2 amount 10"}));

    heard.clear();
    // An observer can be removed with its context or without it.
    proxy.removeObserver(&first, "amount", &context);
    proxy.removeObserver(&second, "amount");
    EXPECT_FALSE(transactions[0].isObserved());
    transactions[0].setAmount(5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.isEmpty());
}

TEST(MasterObject, ObservationsFollowTheSelection)
{
    ProxyTransaction a("A"), b("B");
    QBMasterObject proxy(asObjects({&a}));
    int notices = 0;
    proxy.addObserver(&notices, "name", [&notices](QBMasterObject*, const QString&, void*) { ++notices; });
    proxy.setObjects(asObjects({&b}));
    // Changes are gathered into one notice, so the count below might not betray an observation
    // left on a; this check does.
    EXPECT_FALSE(a.isObserved());
    a.setName("x");
    b.setName("y");
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 1);
}

TEST(MasterObject, ReportsTheCommonClass)
{
    ProxyTransaction a;
    ProxyInvoice b;
    QBMasterObject proxy(asObjects({&b, &a}));
    // The nearest class both share, although the first object is a ProxyInvoice.
    EXPECT_EQ(&proxy.commonClass(), &ProxyTransaction::staticClass());
    EXPECT_TRUE(proxy.representsKindOfClass(ProxyTransaction::staticClass()));
    // The proxy answers for its own class as well as for the class of its objects.
    EXPECT_TRUE(proxy.representsKindOfClass(QBMasterObject::staticClass()));
    EXPECT_FALSE(proxy.representsKindOfClass(ProxyInvoice::staticClass()));
    // Without objects there is nothing to have in common, so the proxy names its own class.
    EXPECT_EQ(&QBMasterObject().commonClass(), &QBMasterObject::staticClass());
}
