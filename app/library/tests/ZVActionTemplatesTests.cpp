/*
 * Exercises the actions a rule can carry out on a transaction, from the kinds of their parameters
 * to the changes they make and the widgets that edit them. The template found by an action's name
 * brings the parameters to the right classes in updateObject and changes the transaction in
 * applyAction. A context passed along carries rule variables in and, for linked accounts, the
 * created transaction out. Where a test switches how a parameter is read, it sets the type, calls
 * updateObject and then sets the value, because updateObject settles what the slot can hold.
 */
#include "ZVRulesTestSupport.h"

#include "accounts/ZVOwner.h"
#include "library/ZVLinkedAccountActionTemplate.h"
#include "library/ZVOwnersParameter.h"
#include "library/ZVRuleApplication.h"
#include "platform/QBUndoManager.h"
#include "rules/QBConstantParameter.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// The parameters' classes and values, as text.
QStringList parametersOf(const QBAction* action)
{
    // The name leads and every slot gives an entry, "-" when empty, so comparing two lists shows a
    // lost or swapped parameter as well as a changed value.
    QStringList out{action->name()};
    for (int number = 1; number <= QBAction::parametersCount; ++number) {
        const QBParameter* parameter = action->parameter(number);
        out << (parameter ? parameter->objectClass().name() + u' ' + parameter->description() : QStringLiteral("-"));
    }
    return out;
}

class ZVActionTemplatesTest : public ZVRulesTest {
protected:
    // The template is looked up by the action's current name. The caller keeps the context and can
    // read what the action left in it.
    void apply(QBAction* action, ZVAbstractTransaction* transaction, QBRuleContext& context)
    {
        actionTemplate(action->name())->applyAction(action, transaction, context);
    }
    // For tests that do not look at the context: it starts empty and is dropped afterwards.
    void apply(QBAction* action, ZVAbstractTransaction* transaction)
    {
        QBRuleContext context;
        apply(action, transaction, context);
    }
    // Gives the amounts in split order and as text, so one comparison covers the number of splits,
    // their order and their values.
    static QStringList amounts(const ZVAbstractTransaction* transaction)
    {
        QStringList out;
        for (const ZVAbstractTransactionSplit* split : transaction->splits())
            out << split->amount().toString();
        return out;
    }
};

TEST_F(ZVActionTemplatesTest, NormalisingTwiceChangesNothingTheSecondTime)
{
    ZVCategory* food = addCategory("Food");
    const QStringList names{"account", "linkedAccount", "amount", "amountWithoutTaxes", "taxes", "inverseAmount",
                            "taxesRate", "status", "highlightColor", "category", "extractCategory", "participant",
                            "owners"};
    for (const QString& name : names) {
        QBAction* made = action(name);
        ASSERT_NE(made, nullptr);
        // A chosen category shows that another pass keeps a valid value and not just the parameter
        // classes.
        if (name == u"category")
            made->parameter2()->setValue(qbWrap(food));
        const QStringList once = parametersOf(made);
        actionTemplate(name)->updateObject(made);
        EXPECT_EQ(parametersOf(made), once) << name.toStdString();
    }
}

TEST_F(ZVActionTemplatesTest, NormalisingALinkedAccountActionAgainKeepsItsTickedBox)
{
    QBAction* link = action("linkedAccount", qbWrap(current));
    link->parameter3()->setValue(number("1"));
    actionTemplate("linkedAccount")->updateObject(link);
    EXPECT_EQ(link->parameter3()->value().value<QBDecimal>(), decimal("1"));
    EXPECT_EQ(link->parameter2()->value(), qbWrap(current));

    // Picking the template for an action of another kind starts with the box off.
    QBAction* other = action("comment");
    actionTemplate("linkedAccount")->updateObject(other);
    ASSERT_NE(other->parameter3(), nullptr);
    // An unset value and a zero both count as off.
    EXPECT_FALSE(other->parameter3()->value().isValid() && !other->parameter3()->value().value<QBDecimal>().isZero());
}

TEST_F(ZVActionTemplatesTest, ChoosingAnotherTemplateResetsTheParametersToItsKinds)
{
    ZVCategory* food = addCategory("Food");
    struct Case {
        const char* name;
        QStringList classes; // parameter1..3
    };
    const QList<Case> cases{
        {"account", {"QBStringParameter", "QBReferenceParameter", "-"}},
        {"linkedAccount", {"QBStringParameter", "QBReferenceParameter", "QBNumberParameter"}},
        {"amount", {"QBStringParameter", "QBNumberParameter", "-"}},
        {"inverseAmount", {"-", "-", "-"}},
        {"status", {"QBStringParameter", "QBConstantParameter", "-"}},
        {"highlightColor", {"QBStringParameter", "QBColorParameter", "-"}},
        {"category", {"QBStringParameter", "QBReferenceParameter", "-"}},
        {"extractCategory", {"QBReferenceParameter", "QBStringParameter", "QBNumberParameter"}},
        {"participant", {"QBReferenceParameter", "QBNumberParameter", "-"}},
        {"owners", {"ZVOwnersParameter", "-", "-"}},
    };
    for (const Case& c : cases) {
        // Each round starts from an action with a category already chosen, so anything left over
        // from that kind would show. updateObject also gives the action its new name.
        QBAction* made = action("category", qbWrap(food));
        actionTemplate(c.name)->updateObject(made);
        QStringList classes;
        for (int number = 1; number <= 3; ++number)
            classes << (made->parameter(number) ? made->parameter(number)->objectClass().name() : QStringLiteral("-"));
        EXPECT_EQ(made->name(), c.name);
        EXPECT_EQ(classes, c.classes) << c.name;
    }
    // Values of the wrong kind are cleared or reset.
    QBAction* status = action("status");
    EXPECT_EQ(status->parameter2()->value().value<const QBConstant*>(), ZVTransactionStatus::createdStatus());
    // Account and category actions both keep their target in a reference parameter, so the class
    // alone would fit. The value has to be judged by what it refers to.
    QBAction* account = action("account", qbWrap(food));
    actionTemplate("account")->updateObject(account);
    EXPECT_FALSE(account->parameter2()->value().isValid()) << "a category is no account";
    EXPECT_EQ(action("participant")->parameter2()->value().value<QBDecimal>(), decimal("1"));
}

TEST_F(ZVActionTemplatesTest, TheAccountActionMovesTheTransactionAndLeavesItsOwnAccountAlone)
{
    ZVAccount* savings = addAccount("Savings");
    ZVTransaction* transaction = addTransaction("Move me");
    QBAction* ownAccount = action("account", qbWrap(current));
    // Preparing the library and the action may have left undo steps. They are dropped so that
    // canUndo() reports on the next call alone, which is also why the action is made before this
    // line.
    manager->undoManager()->removeAllActions();

    apply(ownAccount, transaction);
    EXPECT_EQ(transaction->account(), current);
    EXPECT_FALSE(manager->undoManager()->canUndo()) << "nothing to undo for its own account";

    step([&] { apply(action("account", qbWrap(savings)), transaction); });
    // The move has to show at both ends: in the transaction's own account and in the lists of the
    // old and the new one.
    EXPECT_EQ(transaction->account(), savings);
    EXPECT_TRUE(savings->transactions().contains(transaction));
    EXPECT_FALSE(current->transactions().contains(transaction));
}

TEST_F(ZVActionTemplatesTest, TheLinkedAccountActionLinksEveryUnlinkedSplitAndHandsOverTheFirstCounterpart)
{
    ZVAccount* savings = addAccount("Savings");
    savings->setCurrency(euro);
    // With two splits each needs a link of its own, while the context holds one transaction under
    // its key: the counterpart of the first split.
    ZVTransaction* transaction = addTransaction("Two parts", {"-10", "-20"});
    QBAction* link = action("linkedAccount", qbWrap(savings));
    link->parameter3()->setValue(number("1"));
    QBRuleContext context;

    apply(link, transaction, context);

    ASSERT_EQ(transaction->splits().size(), 2);
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        EXPECT_EQ(split->linkedAccount(), savings);
    auto* created = qbUnwrap<ZVAbstractTransaction>(context.value(ZVRuleApplication::TransactionContextKey));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created, transaction->splits()[0]->linkedSplit()->transaction());
    EXPECT_EQ(created->account(), savings);

    // Already linked to the target: nothing changes and the key goes.
    const qsizetype before = savings->transactions().size();
    // The same context is passed again, with the key still set by the first call, so its absence
    // afterwards shows that the action took it out.
    apply(link, transaction, context);
    EXPECT_EQ(savings->transactions().size(), before);
    EXPECT_FALSE(context.contains(ZVRuleApplication::TransactionContextKey));
}

TEST_F(ZVActionTemplatesTest, ATickedLinkedAccountActionTurnsTheRestOfTheRunToTheCreatedTransaction)
{
    ZVAccount* savings = addAccount("Savings");
    savings->setCurrency(euro);
    ZVTransaction* transaction = addTransaction("Transfer");
    QBAction* link = action("linkedAccount", qbWrap(savings));
    link->parameter3()->setValue(number("1"));
    // The link stands first, so the comment after it in the same rule and the payee in the next
    // rule both land on the counterpart. The original transaction keeps its empty texts.
    addRule({}, {link, stringAction("comment", "counterpart")});
    addRule({}, {stringAction("payee", "next rule")});

    library->applyRulesToTransactions({transaction}, false);

    ZVAbstractTransaction* created = transaction->splits()[0]->linkedSplit()->transaction();
    EXPECT_EQ(transaction->comment(), "");
    EXPECT_EQ(transaction->payee(), "");
    EXPECT_EQ(created->comment(), "counterpart");
    EXPECT_EQ(created->payee(), "next rule");
}

TEST_F(ZVActionTemplatesTest, AmountActionsGoThroughTheSettersThatUpdateTransfers)
{
    ZVAccount* savings = addAccount("Savings");
    savings->setCurrency(euro);
    ZVTransaction* transaction = addTransaction("Transfer", {"-12.50"});
    // Linking makes the counterpart at once. It is fetched before any action runs, so the checks
    // below follow one and the same object: when the amount turns from -12.50 to 12.50 the
    // counterpart goes to -12.50, and -30 gives 30.
    transaction->splits()[0]->setLinkedAccount(savings);
    ZVAbstractTransaction* counterpart = transaction->splits()[0]->linkedSplit()->transaction();

    apply(action("inverseAmount"), transaction);
    EXPECT_EQ(transaction->amount(), decimal("12.50"));
    EXPECT_EQ(counterpart->amount(), decimal("-12.50"));

    apply(action("amount", number("-30")), transaction);
    EXPECT_EQ(transaction->amount(), decimal("-30"));
    EXPECT_EQ(counterpart->amount(), decimal("30"));

    // Of type "var": a number read from a rule variable; text that does not parse changes nothing.
    QBAction* fromVariable = action("amount");
    fromVariable->parameter1()->setValue(QStringLiteral("var"));
    // With the type set to "var", this call makes parameter2 take the name of a variable instead
    // of a number, so the name can be set only after it.
    actionTemplate("amount")->updateObject(fromVariable);
    fromVariable->parameter2()->setValue(QStringLiteral("v"));
    // The order of the pairs counts: "seven" cannot be read as a number, so the -7.25 expected for
    // it is what the first round left.
    for (const auto& [text, expected] : QList<QPair<QString, QString>>{{"-7.25", "-7.25"}, {"seven", "-7.25"}}) {
        QBRuleContext context{{"v", text}};
        apply(fromVariable, transaction, context);
        EXPECT_EQ(transaction->amount(), decimal(expected)) << text.toStdString();
    }
}

TEST_F(ZVActionTemplatesTest, StatusColourAndCategoryActionsSetTheirValues)
{
    ZVTransaction* transaction = addTransaction("Any");
    // QVariant keeps the static type it is given, so the status goes in as const QBConstant*, the
    // type under which such a parameter's value is read back above.
    apply(action("status", QVariant::fromValue<const QBConstant*>(ZVTransactionStatus::clearedStatus())), transaction);
    EXPECT_EQ(transaction->status(), ZVTransactionStatus::clearedStatus());

    const QColor red = ZVAbstractTransaction::highlightColors().value(0);
    apply(action("highlightColor", red), transaction);
    EXPECT_EQ(transaction->highlightColor(), red);

    ZVCategory* food = addCategory("Food");
    apply(action("category", qbWrap(food)), transaction);
    EXPECT_EQ(transaction->category(), food);
    // An action without a value is not skipped here: it replaces the category set just before with
    // none.
    apply(action("category"), transaction);
    EXPECT_EQ(transaction->category(), nullptr) << "no category chosen clears it";

    // A transaction without splits is the edge case: the category still has to be there to read
    // from the transaction afterwards.
    ZVTransaction* empty = addTransaction("No splits", {});
    apply(action("category", qbWrap(food)), empty);
    EXPECT_EQ(empty->category(), food);
}

TEST_F(ZVActionTemplatesTest, ExtractByRatioAddsUpToTheWholeAmountToTheCent)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* gifts = addCategory("Gifts");
    ZVTransaction* transaction = addTransaction("Shared", {"-0.05"});
    // Half of -0.05 is -0.025, which rounds to -0.03. The second half then gets the remaining
    // -0.02: another -0.03 would add up to -0.06, and half of the rest would be just -0.01. One
    // context serves both actions, as it does for the actions of one run.
    QBRuleContext context;
    for (ZVCategory* category : {food, gifts}) {
        QBAction* extract = action("extractCategory");
        extract->parameter1()->setValue(qbWrap(category));
        extract->parameter2()->setValue(QStringLiteral("ratio"));
        actionTemplate("extractCategory")->updateObject(extract);
        extract->parameter3()->setValue(number("0.5"));
        apply(extract, transaction, context);
    }
    EXPECT_EQ(amounts(transaction), (QStringList{"-0.03", "-0.02"})) << "the emptied first split is deleted";
    EXPECT_EQ(transaction->splits()[0]->category(), food);
    EXPECT_EQ(transaction->splits()[1]->category(), gifts);
    EXPECT_EQ(transaction->amount(), decimal("-0.05"));
}

TEST_F(ZVActionTemplatesTest, ExtractByValueOrVariableTakesThePartFromTheFirstSplit)
{
    ZVCategory* food = addCategory("Food");
    ZVTransaction* transaction = addTransaction("Shop", {"-100"});
    QBAction* extract = action("extractCategory");
    extract->parameter1()->setValue(qbWrap(food));
    // The type in parameter2 is left as made, so the part is a plain value. The first split goes
    // from -100 to -80, a new one of -20 follows it, and the sum stays the same.
    extract->parameter3()->setValue(number("-20"));
    apply(extract, transaction);
    EXPECT_EQ(amounts(transaction), (QStringList{"-80", "-20"}));
    EXPECT_EQ(transaction->splits()[1]->category(), food);
    EXPECT_EQ(transaction->amount(), decimal("-100"));

    QBAction* byVariable = action("extractCategory");
    byVariable->parameter2()->setValue(QStringLiteral("var"));
    actionTemplate("extractCategory")->updateObject(byVariable);
    byVariable->parameter3()->setValue(QStringLiteral("part"));
    // Text that is no number and text that is empty must both leave the splits as they are, and
    // not count as a part of zero.
    for (const QString& text : {QStringLiteral("not a number"), QStringLiteral("")}) {
        QBRuleContext context{{"part", text}};
        apply(byVariable, transaction, context);
    }
    // This context has no entry for the variable at all, unlike the empty text tried before.
    QBRuleContext missing;
    apply(byVariable, transaction, missing);
    EXPECT_EQ(amounts(transaction), (QStringList{"-80", "-20"})) << "a missing or unreadable variable changes nothing";
    // The -30 comes off the first split, which goes from -80 to -50, and not off the -20 made
    // earlier. The new part is added last and the sum is still -100.
    QBRuleContext context{{"part", QStringLiteral("-30")}};
    apply(byVariable, transaction, context);
    EXPECT_EQ(amounts(transaction), (QStringList{"-50", "-20", "-30"}));
}

TEST_F(ZVActionTemplatesTest, AParticipantReusesAPlainSingleSplitAndOtherwiseAddsOne)
{
    ZVPerson* ann = addPerson("Ann");
    QBAction* participant = action("participant");
    participant->parameter1()->setValue(qbWrap(ann));
    participant->parameter2()->setValue(number("0.5"));

    // The one split has no category, so it can be taken over: it gets the person and the ratio, no
    // split is added, and the transaction does not switch to summing its splits.
    ZVTransaction* plain = addTransaction("Plain", {"-40"});
    apply(participant, plain);
    ASSERT_EQ(plain->splits().size(), 1);
    EXPECT_EQ(plain->splits()[0]->linkedAccount(), ann);
    EXPECT_EQ(plain->splits()[0]->ratio(), decimal("0.5"));
    EXPECT_FALSE(plain->useSumOfSplits());

    ZVTransaction* categorised = addTransaction("Categorised", {"-40"});
    // The category means the single split is no longer plain. It is kept as it is and the person
    // goes into a second split.
    categorised->setCategory(addCategory("Food"));
    apply(participant, categorised);
    ASSERT_EQ(categorised->splits().size(), 2);
    EXPECT_EQ(categorised->splits()[1]->linkedAccount(), ann);
}

TEST_F(ZVActionTemplatesTest, AParticipantActionWithoutAPersonChangesNothing)
{
    ZVPerson* ann = addPerson("Ann");
    ZVTransaction* transaction = addTransaction("Dinner", {"-30", "-10"});
    QBAction* participant = action("participant");
    // The first round runs with no person chosen, the second with a reference to a person who has
    // since been deleted. As the transaction has two splits from the start, the reuse of a single
    // split does not come into play.
    for (const bool deleted : {false, true}) {
        if (deleted) {
            participant->parameter1()->setValue(qbWrap(ann));
            library->removeAccounts({ann});
            ann->deleteObject();
        }
        apply(participant, transaction);
        EXPECT_EQ(amounts(transaction), (QStringList{"-30", "-10"})) << deleted;
        EXPECT_TRUE(transaction->useSumOfSplits()) << deleted;
        EXPECT_EQ(transaction->splits().size(), 2);
    }
}

TEST_F(ZVActionTemplatesTest, TheOwnersActionReplacesEverySplitsOwners)
{
    ZVPerson* ann = addPerson("Ann");
    ZVPerson* bob = addPerson("Bob");
    ZVTransaction* transaction = addTransaction("Shared", {"-10", "-20"});
    QBAction* owners = action("owners");
    auto* list = dynamic_cast<ZVOwnersParameter*>(owners->parameter1());
    ASSERT_NE(list, nullptr);
    QList<ZVOwner*> shares;
    for (const auto& [person, ratio] : QList<QPair<ZVPerson*, const char*>>{{ann, "0.25"}, {bob, "0.75"}}) {
        // The parameter names the class of its owners and the object is created from that; the
        // cast gives null if it turns out not to be a ZVOwner.
        auto* share = dynamic_cast<ZVOwner*>(QBDatabaseObject::create(ZVOwnersParameter::ownersClass(), manager.get()));
        ASSERT_NE(share, nullptr);
        share->setPerson(person);
        share->setRatio(decimal(ratio));
        shares << share;
    }
    list->setOwners(shares);

    apply(owners, transaction);
    // Each split has to get the complete list in the order it was set, Ann before Bob, and stop
    // falling back on the owners of its account.
    for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
        EXPECT_FALSE(split->usesAccountOwners());
        ASSERT_EQ(split->rawOwners().size(), 2);
        EXPECT_EQ(split->rawOwners()[0]->person(), ann);
        EXPECT_EQ(split->rawOwners()[1]->ratio(), decimal("0.75"));
    }

    // An empty list replaces as well: the two owners set by the first call have to go from every
    // split, not stay because there is nothing to put in their place.
    list->setOwners({});
    apply(owners, transaction);
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        EXPECT_TRUE(split->rawOwners().isEmpty());
}

TEST_F(ZVActionTemplatesTest, WidgetKeysDescribeEachActionsControls)
{
    struct Case {
        const char* name;
        QStringList keys;
    };
    // The order of the keys is part of the check. A Button key holds the parameter's path followed
    // by title;value pairs, and the values, such as ratio and var, are the texts other tests here
    // write into parameter2 by hand.
    const QList<Case> cases{
        {"account", {"Label:lib:SimpleAction.value", "widget"}},
        {"linkedAccount",
         {"Label:lib:SimpleAction.value", "widget", "Label:Action.applyNextActionsToCreatedTransaction",
          "applyNextActionsToCreatedTransactionButton"}},
        {"inverseAmount", {}},
        {"participant", {"objectButton", "Label:Action.participant.ratio", "PercentageField:parameter2.value"}},
        {"owners", {"Label:Action.owners.to", "ownersView"}},
        {"extractCategory",
         {"objectButton",
          "Button:parameter2.value|Action.extractCategory.value;value|Action.extractCategory.var;var"
          "|Action.extractCategory.ratio;ratio",
          "NumberField:parameter3.value"}},
    };
    for (const Case& c : cases) {
        QBAction* made = action(c.name);
        EXPECT_EQ(actionTemplate(c.name)->activeKeysForObject(made), c.keys) << c.name;
    }

    // The box writes 0 or 1 into parameter3; the owners view is the application's own control.
    ZVAccount* savings = addAccount("Savings");
    addPerson("Ann");
    // The action is made without an account and the widgets are asked for after the accounts and
    // Ann were added, so the titles below can show who is offered and who is not.
    QBAction* link = action("linkedAccount");
    const QBTemplateWidgetMap widgets = actionTemplate("linkedAccount")->widgetsForObject(link);
    QBTemplateWidgetPointer box = widgets.objectForKey(ZVLinkedAccountActionTemplate::ApplyNextActionsButtonKey);
    ASSERT_TRUE(box);
    // A new action starts with the box off, so the first toggle has to write 1 and the second 0.
    // The zero is stored as a number and does not clear the parameter.
    box->toggle();
    EXPECT_EQ(link->parameter3()->value().value<QBDecimal>(), decimal("1"));
    box->toggle();
    EXPECT_EQ(link->parameter3()->value().value<QBDecimal>(), decimal("0"));
    QBTemplateWidgetPointer accounts = widgets.objectForKey("widget");
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->titles(), (QStringList{"", "Current", "Savings"})) << "accounts proper only";
    // The list opens with an empty title at index 0, so index 2 is Savings.
    accounts->chooseItemAtIndex(2);
    EXPECT_EQ(link->parameter2()->value(), qbWrap(savings));

    // The custom widget carries the owners parameter itself as its object, not the list of owners
    // inside it.
    QBAction* owners = action("owners");
    QBTemplateWidgetPointer view = actionTemplate("owners")->widgetsForObject(owners).objectForKey("ownersView");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->control(), QBTemplateWidget::Control::Custom);
    EXPECT_EQ(view->customObject(), qbWrap(owners->parameter1()));
    EXPECT_EQ(view->sizeConstraints().width, 300);
    EXPECT_EQ(view->sizeConstraints().widthPriority, 999);
    EXPECT_EQ(view->sizeConstraints().height, 20);
}

} // namespace
