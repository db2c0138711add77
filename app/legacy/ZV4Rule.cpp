/*
 * Registers the v4 rule and action classes with the runtime and moves their fields to and from a
 * keyed archive. Each encode and decode pair runs ZV4Object's half first, then handles its own
 * fields under the same keys and with matching value kinds, so a key changed on one side must
 * change on the other. Constants travel as their names and are looked up again on reading. ZV4Rule
 * also switches the coder context to references while it writes its condition. Actions without
 * fields declare no coding of their own and rely on ZV4Object's.
 */
#include "legacy/ZV4Rule.h"

#include "platform/QBClass.h"
#include "platform/QBKeyedUnarchiver.h"

// Makes a class creatable by the runtime. ZV4OperationAction is registered without this, with an
// empty builder, because it serves only as the superclass of the actions.
#define ZV4_DEFINE(Class, Super)                                                                                       \
    QB_DEFINE_RUNTIME_CLASS(Class, Super, [](QBClassBuilder<Class>& c) { c.creatable(); })

ZV4_DEFINE(ZV4Rule, ZV4Object)
QB_DEFINE_RUNTIME_CLASS(ZV4OperationAction, ZV4Object, [](QBClassBuilder<ZV4OperationAction>&) {})
ZV4_DEFINE(ZV4StopAction, ZV4OperationAction)
ZV4_DEFINE(ZV4InvertAmountAction, ZV4OperationAction)
ZV4_DEFINE(ZV4HighlightAction, ZV4OperationAction)
ZV4_DEFINE(ZV4UnhighlightAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetDescriptionAction, ZV4OperationAction)
ZV4_DEFINE(ZV4ReplaceDescriptionAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetEventTypeAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetTransactionTypeAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetTransactionInfoAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetAmountAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetStatusAction, ZV4OperationAction)
ZV4_DEFINE(ZV4AddTypeAction, ZV4OperationAction)
ZV4_DEFINE(ZV4AddPartAction, ZV4OperationAction)
ZV4_DEFINE(ZV4SetCommentAction, ZV4OperationAction)
ZV4_DEFINE(ZV4MakeTransferAction, ZV4OperationAction)

// Archive keys as static texts: decoding looks up tens per object.
using namespace Qt::StringLiterals;

namespace {

// A null constant gives a null text, so an action whose constant is unset can still be encoded
// without dereferencing it.
QString constantName(const QBConstant* constant)
{
    return constant ? constant->name() : QString();
}

} // namespace

void ZV4Rule::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    // The condition names objects of the other sections by identifier only.
    ZV4CoderContext* c = context(coder);
    // A coder without a context is accepted; the predicate is then written with no change of mode.
    if (c)
        c->encodeByReference = true;
    coder.encodeObject(predicate_, u"predicate"_s);
    // Cleared before the actions are written: left on, the flag would still be set for them and
    // for whatever this context encodes next.
    if (c)
        c->encodeByReference = false;
    coder.encodeObject(actions_, u"actions"_s);
}

void ZV4Rule::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    predicate_ = coder.decodeObject(u"predicate"_s);
    // The elements are kept as decoded, with no check of their kind here, since a list may hold
    // action objects or plain constants. Whoever reads the actions has to tell them apart.
    actions_ = coder.decodeArray(u"actions"_s);
}

void ZV4SetDescriptionAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    // The actions call ZV4Object directly and pass over ZV4OperationAction, which has no fields. A
    // field added to that base would not be archived until these calls went through it.
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
}

void ZV4SetDescriptionAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
}

void ZV4ReplaceDescriptionAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeBool(useRegex_, u"useRegex"_s);
    coder.encodeObject(pattern_, u"pattern"_s);
    coder.encodeObject(replacement_, u"replacement"_s);
}

void ZV4ReplaceDescriptionAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    useRegex_ = coder.decodeBool(u"useRegex"_s);
    // The pattern is stored as plain text whether or not useRegex is set; it is neither compiled
    // nor checked while decoding.
    pattern_ = coder.decodeString(u"pattern"_s);
    replacement_ = coder.decodeString(u"replacement"_s);
}

void ZV4SetEventTypeAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(constantName(eventType_), u"eventType"_s);
}

void ZV4SetEventTypeAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    // The result of the lookup replaces the field's default, singleOperation, whatever name the
    // archive holds. The transaction type and status actions do the same with their own constants.
    eventType_ = ZV4OperationEvent::constantWithName(coder.decodeString(u"eventType"_s));
}

void ZV4SetTransactionTypeAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(constantName(transactionType_), u"transactionType"_s);
}

void ZV4SetTransactionTypeAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    transactionType_ = ZV4OperationTransaction::constantWithName(coder.decodeString(u"transactionType"_s));
}

void ZV4SetTransactionInfoAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(info_, u"info"_s);
}

void ZV4SetTransactionInfoAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    info_ = coder.decodeString(u"info"_s);
}

void ZV4SetAmountAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeDouble(amount_, u"amount"_s);
}

void ZV4SetAmountAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    amount_ = coder.decodeDouble(u"amount"_s);
}

void ZV4SetStatusAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(constantName(status_), u"status"_s);
}

void ZV4SetStatusAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    status_ = ZV4OperationStatus::constantWithName(coder.decodeString(u"status"_s));
}

void ZV4AddTypeAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    // All four fields are written whichever way the share is defined. With useAmount false, amount
    // 12.5 and ratio 0.25, the 12.5 is archived too and comes back on reading, although only the
    // ratio applies.
    coder.encodeObject(type_, u"type"_s);
    coder.encodeBool(useAmount_, u"useAmount"_s);
    coder.encodeDouble(amount_, u"amount"_s);
    coder.encodeFloat(ratio_, u"ratio"_s);
}

void ZV4AddTypeAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    type_ = coder.decodeString(u"type"_s);
    useAmount_ = coder.decodeBool(u"useAmount"_s);
    amount_ = coder.decodeDouble(u"amount"_s);
    // The ratio is a float and the amount a double, on both sides of the coding.
    ratio_ = coder.decodeFloat(u"ratio"_s);
}

void ZV4AddPartAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    // Same layout as ZV4AddTypeAction, with the key "person" in place of "type".
    coder.encodeObject(person_, u"person"_s);
    coder.encodeBool(useAmount_, u"useAmount"_s);
    coder.encodeDouble(amount_, u"amount"_s);
    coder.encodeFloat(ratio_, u"ratio"_s);
}

void ZV4AddPartAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    person_ = coder.decodeString(u"person"_s);
    useAmount_ = coder.decodeBool(u"useAmount"_s);
    amount_ = coder.decodeDouble(u"amount"_s);
    ratio_ = coder.decodeFloat(u"ratio"_s);
}

void ZV4SetCommentAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(comment_, u"comment"_s);
}

void ZV4SetCommentAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    comment_ = coder.decodeString(u"comment"_s);
}

void ZV4MakeTransferAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    // The account is held as a text, not as an account object, so decoding does not need the
    // account to be present.
    coder.encodeObject(account_, u"account"_s);
}

void ZV4MakeTransferAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    account_ = coder.decodeString(u"account"_s);
}
