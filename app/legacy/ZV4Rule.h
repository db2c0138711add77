#pragma once

// A v4 filing rule and its fifteen actions. The system never applies them: the
// importer turns them into current rules.

#include "legacy/ZV4Constants.h"
#include "legacy/ZV4Model.h"

#include <QVariant>

// The condition is a QBPredicate (in a QVariant) whose constant values may be v4
// objects of the other sections, written by reference; actions are action objects
// or, in older archives, plain constants ("Action").
class ZV4Rule : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4Rule)
    ZV4_FIELD(QString, name, setName, {})
    ZV4_FIELD(QVariant, predicate, setPredicate, {})
    ZV4_FIELD(QVariantList, actions, setActions, {})
public:
    ZV4_CODING
};

// The base of the actions; never archived itself.
class ZV4OperationAction : public ZV4Object {
    QB_RUNTIME_CLASS(ZV4OperationAction)
};

#define ZV4_ACTION_WITHOUT_FIELDS(Class)                                                                               \
    class Class : public ZV4OperationAction {                                                                          \
        QB_RUNTIME_CLASS(Class)                                                                                        \
    };

ZV4_ACTION_WITHOUT_FIELDS(ZV4StopAction)
ZV4_ACTION_WITHOUT_FIELDS(ZV4InvertAmountAction)
ZV4_ACTION_WITHOUT_FIELDS(ZV4HighlightAction)
ZV4_ACTION_WITHOUT_FIELDS(ZV4UnhighlightAction)

class ZV4SetDescriptionAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetDescriptionAction)
    ZV4_FIELD(QString, name, setName, {})
public:
    ZV4_CODING
};

class ZV4ReplaceDescriptionAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4ReplaceDescriptionAction)
    ZV4_FIELD(bool, useRegex, setUseRegex, false)
    ZV4_FIELD(QString, pattern, setPattern, {})
    ZV4_FIELD(QString, replacement, setReplacement, {})
public:
    ZV4_CODING
};

class ZV4SetEventTypeAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetEventTypeAction)
    ZV4_FIELD(const ZV4OperationEvent*, eventType, setEventType, ZV4OperationEvent::singleOperation())
public:
    ZV4_CODING
};

class ZV4SetTransactionTypeAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetTransactionTypeAction)
    ZV4_FIELD(const ZV4OperationTransaction*, transactionType, setTransactionType,
              ZV4OperationTransaction::otherTransaction())
public:
    ZV4_CODING
};

class ZV4SetTransactionInfoAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetTransactionInfoAction)
    ZV4_FIELD(QString, info, setInfo, {})
public:
    ZV4_CODING
};

class ZV4SetAmountAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetAmountAction)
    ZV4_FIELD(double, amount, setAmount, 0)
public:
    ZV4_CODING
};

class ZV4SetStatusAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetStatusAction)
    ZV4_FIELD(const ZV4OperationStatus*, status, setStatus, ZV4OperationStatus::pendingStatus())
public:
    ZV4_CODING
};

// Adds a category share: the fixed amount when useAmount is set, else the ratio of the amount.
class ZV4AddTypeAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4AddTypeAction)
    ZV4_FIELD(QString, type, setType, {})
    ZV4_FIELD(bool, useAmount, setUseAmount, false)
    ZV4_FIELD(double, amount, setAmount, 0)
    ZV4_FIELD(float, ratio, setRatio, 1.0f)
public:
    ZV4_CODING
};

class ZV4AddPartAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4AddPartAction)
    ZV4_FIELD(QString, person, setPerson, {})
    ZV4_FIELD(bool, useAmount, setUseAmount, false)
    ZV4_FIELD(double, amount, setAmount, 0)
    ZV4_FIELD(float, ratio, setRatio, 1.0f)
public:
    ZV4_CODING
};

class ZV4SetCommentAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4SetCommentAction)
    ZV4_FIELD(QString, comment, setComment, {})
public:
    ZV4_CODING
};

class ZV4MakeTransferAction : public ZV4OperationAction {
    QB_RUNTIME_CLASS(ZV4MakeTransferAction)
    ZV4_FIELD(QString, account, setAccount, {})
public:
    ZV4_CODING
};
