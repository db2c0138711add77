#include "legacy/ZV4Rule.h"

#include "platform/QBClass.h"
#include "platform/QBKeyedUnarchiver.h"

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

namespace {

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

QString constantName(const QBConstant* constant)
{
    return constant ? constant->name() : QString();
}

} // namespace

void ZV4Rule::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    // The condition names objects of the other sections by identifier only.
    ZV4CoderContext* c = context(coder);
    if (c)
        c->encodeByReference = true;
    coder.encodeObject(predicate_, key("predicate"));
    if (c)
        c->encodeByReference = false;
    coder.encodeObject(actions_, key("actions"));
}

void ZV4Rule::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    predicate_ = coder.decodeObject(key("predicate"));
    actions_ = coder.decodeArray(key("actions"));
}

void ZV4SetDescriptionAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
}

void ZV4SetDescriptionAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
}

void ZV4ReplaceDescriptionAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeBool(useRegex_, key("useRegex"));
    coder.encodeObject(pattern_, key("pattern"));
    coder.encodeObject(replacement_, key("replacement"));
}

void ZV4ReplaceDescriptionAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    useRegex_ = coder.decodeBool(key("useRegex"));
    pattern_ = coder.decodeString(key("pattern"));
    replacement_ = coder.decodeString(key("replacement"));
}

void ZV4SetEventTypeAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(constantName(eventType_), key("eventType"));
}

void ZV4SetEventTypeAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    eventType_ = ZV4OperationEvent::constantWithName(coder.decodeString(key("eventType")));
}

void ZV4SetTransactionTypeAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(constantName(transactionType_), key("transactionType"));
}

void ZV4SetTransactionTypeAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    transactionType_ = ZV4OperationTransaction::constantWithName(coder.decodeString(key("transactionType")));
}

void ZV4SetTransactionInfoAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(info_, key("info"));
}

void ZV4SetTransactionInfoAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    info_ = coder.decodeString(key("info"));
}

void ZV4SetAmountAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeDouble(amount_, key("amount"));
}

void ZV4SetAmountAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    amount_ = coder.decodeDouble(key("amount"));
}

void ZV4SetStatusAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(constantName(status_), key("status"));
}

void ZV4SetStatusAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    status_ = ZV4OperationStatus::constantWithName(coder.decodeString(key("status")));
}

void ZV4AddTypeAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(type_, key("type"));
    coder.encodeBool(useAmount_, key("useAmount"));
    coder.encodeDouble(amount_, key("amount"));
    coder.encodeFloat(ratio_, key("ratio"));
}

void ZV4AddTypeAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    type_ = coder.decodeString(key("type"));
    useAmount_ = coder.decodeBool(key("useAmount"));
    amount_ = coder.decodeDouble(key("amount"));
    ratio_ = coder.decodeFloat(key("ratio"));
}

void ZV4AddPartAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(person_, key("person"));
    coder.encodeBool(useAmount_, key("useAmount"));
    coder.encodeDouble(amount_, key("amount"));
    coder.encodeFloat(ratio_, key("ratio"));
}

void ZV4AddPartAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    person_ = coder.decodeString(key("person"));
    useAmount_ = coder.decodeBool(key("useAmount"));
    amount_ = coder.decodeDouble(key("amount"));
    ratio_ = coder.decodeFloat(key("ratio"));
}

void ZV4SetCommentAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(comment_, key("comment"));
}

void ZV4SetCommentAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    comment_ = coder.decodeString(key("comment"));
}

void ZV4MakeTransferAction::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(account_, key("account"));
}

void ZV4MakeTransferAction::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    account_ = coder.decodeString(key("account"));
}
