/*
 * Exercises property bindings between widgets and a small observable model, plus unique-name
 * generation and set helpers. BoundModel stands at the model end: its setters go through
 * setAndNotify, which carries a change to a bound control, while finishEditing or a click drives
 * the opposite direction. Selection tests put a QBMasterObject between model and control, and its
 * updates arrive only after the event loop has run. Models and controls live on the stack in each
 * test, so no state passes from one test to the next.
 */
#include "foundation/QBMasterObject.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "foundation/QBSetOperations.h"
#include "platform/QBBindingMarker.h"
#include "platform/QBClass.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Observable test model whose three properties cover a string, a boolean and a value that can be
// absent. The class is reachable by key only through the registration block below, so a new
// property needs an entry there as well as a getter and setter.
class BoundModel : public QBRuntimeObject {
    QB_RUNTIME_CLASS(BoundModel)
public:
    explicit BoundModel(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void setName(const QString& name)
    {
        // Counted before setAndNotify, so a call that passes the current name still shows up. This
        // is what lets a test prove that the binder skipped a write, which comparing names could
        // not show.
        ++nameWrites;
        setAndNotify(name_, name, u"name");
    }
    bool isCleared() const { return cleared_; }
    void setCleared(bool cleared) { setAndNotify(cleared_, cleared, u"cleared"); }
    // A value that may be missing.
    const QVariant& count() const { return count_; }
    // An invalid QVariant means no value, which is distinct from a stored 0.
    void setCount(const QVariant& count) { setAndNotify(count_, count, u"count"); }

    int nameWrites = 0;

private:
    QString name_;
    bool cleared_ = false;
    QVariant count_;
};

// Fires the signal by name through the meta-object, so one helper serves both QLineEdit and
// QSpinBox without focus or key events.
void finishEditing(QWidget* field)
{
    QMetaObject::invokeMethod(field, "editingFinished");
}

} // namespace

// The strings given here are the keys that bindProperty and validUniqueValue look up, so renaming
// one breaks the tests that use it, not the compilation.
QB_DEFINE_RUNTIME_CLASS(BoundModel, QBRuntimeObject, [](QBClassBuilder<BoundModel>& c) {
    c.property("name", &BoundModel::name, &BoundModel::setName);
    c.property("cleared", &BoundModel::isCleared, &BoundModel::setCleared);
    c.property("count", &BoundModel::count, &BoundModel::setCount);
})

TEST(PropertyBinder, TextFieldFollowsModelAndWritesBackEdits)
{
    BoundModel model("Rent");
    QLineEdit field;
    // Binding pushes the model's value at once: the field reads "Rent" before any change is made.
    QBPropertyBinder* binder = QB::bindProperty(&field, "text", &model, "name");
    ASSERT_NE(binder, nullptr);
    EXPECT_EQ(QB::propertyBinder(&field, "text"), binder);
    EXPECT_EQ(field.text(), "Rent");

    model.setName("Food");
    EXPECT_EQ(field.text(), "Food");
    EXPECT_EQ(model.nameWrites, 1);

    // Leaving the field unedited writes nothing.
    finishEditing(&field);
    EXPECT_EQ(model.nameWrites, 1);

    field.setText("Taxes"); // typing alone does not write
    EXPECT_EQ(model.name(), "Food");
    finishEditing(&field);
    EXPECT_EQ(model.name(), "Taxes");
    EXPECT_EQ(model.nameWrites, 2);

    // Unbinding must also detach from the model, otherwise a later setName would still notify a
    // binder that is gone from the field.
    QB::unbindProperty(&field, "text");
    EXPECT_EQ(QB::propertyBinder(&field, "text"), nullptr);
    EXPECT_FALSE(model.isObserved());
}

TEST(PropertyBinder, MissingValueShowsZeroInNumberAndTruthProperties)
{
    BoundModel model;
    QCheckBox box;
    // Both controls start away from their empty state, so the checks below prove that the missing
    // value was pushed and not merely that the defaults survived.
    box.setChecked(true);
    QSpinBox spin;
    spin.setValue(7);
    QB::bindProperty(&box, "checked", &model, "count");
    QB::bindProperty(&spin, "value", &model, "count");
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(spin.value(), 0);

    // Passing through the fields keeps the value missing.
    finishEditing(&spin);
    // The spin box displays 0, yet finishing without an edit must not turn the missing count into
    // a stored 0.
    EXPECT_EQ(model.count(), QVariant());

    model.setCount(3);
    EXPECT_EQ(spin.value(), 3);
    EXPECT_TRUE(box.isChecked());
}

TEST(PropertyBinder, CheckBoxWritesThroughTransformerOnToggle)
{
    BoundModel model;
    model.setCleared(true);
    QCheckBox box;
    // The transformer works in both directions: cleared = true shows as unchecked, and checking
    // the box writes cleared = false. Unlike the text field, the box writes on the click itself,
    // with no editingFinished.
    QB::bindProperty(&box, "checked", &model, "cleared", QBNegateBooleanTransformerName);
    EXPECT_FALSE(box.isChecked());
    box.click();
    EXPECT_FALSE(model.isCleared());
    model.setCleared(true);
    EXPECT_FALSE(box.isChecked());
}

TEST(PropertyBinder, SecondBindingOfAPropertyReplacesTheFirst)
{
    BoundModel first("one"), second("two");
    QLineEdit field;
    QB::bindProperty(&field, "text", &first, "name");
    QB::bindProperty(&field, "text", &second, "name");
    // The first model must lose its observer; if it kept one, the setName that follows would
    // overwrite "two" in the field.
    EXPECT_FALSE(first.isObserved());
    first.setName("changed");
    EXPECT_EQ(field.text(), "two");
}

TEST(PropertyBinder, SelfPushesTheObjectWithoutObservingIt)
{
    BoundModel model("x");
    QObject holder;
    // The key "self" passes the object itself instead of one of its properties, and the binder is
    // built without a model, which setObservedObject supplies afterwards.
    QBPropertyBinder binder(&holder, "represented", "self");
    binder.setObservedObject(&model);
    EXPECT_EQ(qbUnwrap(holder.property("represented")), &model);
    // A sentinel: had the binder observed the model, setName would push the object again and
    // replace the 1.
    holder.setProperty("represented", 1);
    model.setName("y");
    EXPECT_EQ(holder.property("represented"), QVariant(1));
}

TEST(PropertyBinder, UntouchedFieldKeepsDifferingValuesOfASelection)
{
    BoundModel a("Rent"), b("Food");
    QBMasterObject proxy(QList<QBRuntimeObject*>{&a, &b});
    QLineEdit field;
    QB::bindProperty(&field, "text", &proxy, "name");
    // "Rent" and "Food" differ, so the field is empty; finishing unedited must not write that
    // empty text into both objects.
    EXPECT_EQ(field.text(), "");
    finishEditing(&field);
    EXPECT_EQ(a.name(), "Rent");
    EXPECT_EQ(b.name(), "Food");

    field.setText("Taxes");
    finishEditing(&field);
    EXPECT_EQ(a.name(), "Taxes");
    EXPECT_EQ(b.name(), "Taxes");

    // Changes of the objects reach the field once the loop turns.
    a.setName("Other");
    QCoreApplication::processEvents();
    EXPECT_EQ(field.text(), "");
}

TEST(ObjectExtensions, ValidUniqueValue)
{
    struct Case {
        QStringList taken;
        QString value;
        QString expected;
    };
    // The last two columns are the wanted value and the result. A free value comes back as it is;
    // a taken one counts on from its trailing number, so "Account 3" with 3 and 4 taken gives
    // "Account 5", and a bare "Account" starts at 2.
    const Case cases[] = {
        {{"Account", "Account 2"}, "Account", "Account 3"},
        {{"Account", "Account 2"}, "Savings", "Savings"},
        {{"Account 3", "Account 4"}, "Account 3", "Account 5"},
        {{"Account"}, "Account", "Account 2"},
    };
    for (const Case& c : cases) {
        // A deque keeps references to its elements valid while it grows at the end; a vector would
        // relocate them and leave dangling pointers in array.
        std::deque<BoundModel> models;
        QList<QBRuntimeObject*> array;
        for (const QString& name : c.taken)
            array << &models.emplace_back(name);
        array << &models.emplace_back(); // no value: left out
        EXPECT_EQ(QB::validUniqueValue(nullptr, c.value, "name", array), c.expected) << c.value.toStdString();
    }

    // The receiver's own value is not taken.
    BoundModel self("Account"), other("Account 2");
    EXPECT_EQ(QB::validUniqueValue(&self, "Account", "name", {&self, &other}), "Account");
}

TEST(SetOperations, DifferenceMappingAndFlattening)
{
    const QSet<int> set{1, 2, 3, 4};
    EXPECT_EQ(QB::setByRemovingObjectsInSet(set, QSet<int>{2, 9}), (QSet<int>{1, 3, 4}));
    EXPECT_EQ(QB::setByRemovingObjectsInArray(set, QList<int>{1, 4, 4}), (QSet<int>{2, 3}));
    // Returning nullopt drops an element: 1 and 3 vanish, while 2 and 4 become 1 and 2.
    const auto evenHalves = QB::transformUsingBlock(set, [](int n) { return n % 2 ? std::nullopt : std::optional<int>(n / 2); });
    EXPECT_EQ(evenHalves, (QSet<int>{1, 2}));

    BoundModel a("a"), b("b");
    const QVariantList flat = QB::flatArrayWithChildrenKeyPath(QSet<BoundModel*>{&a, &b}, "children", QString());
    EXPECT_EQ(flat.size(), 2); // no children key: every element is a leaf
}

namespace {

// Refuses "-" and writes names trimmed.
class ValidatingModel : public BoundModel {
public:
    using BoundModel::BoundModel;
    // The value is passed by reference, so validation can rewrite it as well as refuse it; keys
    // other than "name" are accepted untouched.
    bool validateValue(QVariant& value, const QString& keyPath) const override
    {
        if (keyPath != "name")
            return true;
        if (value.toString() == "-")
            return false;
        value = value.toString().trimmed();
        return true;
    }
};

} // namespace

TEST(PropertyBinder, WritesOnlyWhatTheModelValidates)
{
    ValidatingModel model("Rent");
    QLineEdit field;
    QB::bindProperty(&field, "text", &model, "name");
    field.setText("  Food ");
    finishEditing(&field);
    // The trimmed text reaches the model and also returns to the field. The refused "-" never
    // reaches setName, which is why the write count below stays at 1.
    EXPECT_EQ(model.name(), "Food");
    EXPECT_EQ(field.text(), "Food");
    field.setText("-");
    finishEditing(&field);
    EXPECT_EQ(model.name(), "Food");
    EXPECT_EQ(field.text(), "Food"); // refused: the field shows the model again
    EXPECT_EQ(model.nameWrites, 1);

    BoundModel plain("x");
    QVariant value("y");
    EXPECT_TRUE(plain.validateValue(value, "name"));
    EXPECT_EQ(value, QVariant("y"));
}

TEST(PropertyBinder, MarkersOfAProxyReachTheControlUnchanged)
{
    BoundModel a("Rent"), b("Food");
    QBMasterObject proxy({&a, &b});
    // Replaces how the proxy merges "name". With "Rent" and "Food" the first value occurs once
    // among two, giving the marker; after b is renamed it occurs twice, giving "Rent". An empty
    // selection has to be tested first, since zero occurrences would equal a size of zero.
    proxy.setResultsBlock([](const QList<QBRuntimeObject*>& objects, const QVariantList& values) -> QVariant {
        if (objects.isEmpty())
            return QBNoSelectionMarker();
        return values.count(values.value(0)) == values.size() ? values.value(0) : QBMultipleValuesMarker();
    }, "name");
    QObject control;
    control.setProperty("value", QVariant());
    QB::bindProperty(&control, "value", &proxy, "name");
    EXPECT_TRUE(isMultipleValuesMarker(control.property("value")));
    EXPECT_FALSE(isNoSelectionMarker(control.property("value")));
    b.setName("Rent");
    QCoreApplication::processEvents();
    EXPECT_EQ(control.property("value"), QVariant("Rent"));

    BoundModel single;
    QObject other;
    other.setProperty("value", QVariant());
    QB::bindProperty(&other, "value", &single, "count");
    single.setCount(QBNoSelectionMarker());
    EXPECT_TRUE(isNoSelectionMarker(other.property("value")));
}
