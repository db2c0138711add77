#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <QVariant>

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

// A target of templates and actions: text properties and one value of any kind.
class TemplateTarget : public QBRuntimeObject {
    QB_RUNTIME_CLASS(TemplateTarget)
public:
    const QString& payee() const { return payee_; }
    void setPayee(const QString& payee) { setAndNotify(payee_, payee, u"payee"); }
    const QString& memo() const { return memo_; }
    void setMemo(const QString& memo) { setAndNotify(memo_, memo, u"memo"); }
    const QString& category() const { return category_; }
    void setCategory(const QString& category) { setAndNotify(category_, category, u"category"); }
    const QVariant& amount() const { return amount_; }
    void setAmount(const QVariant& amount) { setAndNotify(amount_, amount, u"amount"); }

private:
    QString payee_;
    QString memo_;
    QString category_;
    QVariant amount_;
};

// An application string table for the length of a test.
class ScopedApplicationStrings {
public:
    explicit ScopedApplicationStrings(const QString& table);
    ~ScopedApplicationStrings();

private:
    QTemporaryDir folder_;
};

// The messages logged while it lives (main thread).
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    static const QStringList& messages();

private:
    QtMessageHandler previous_;
};
