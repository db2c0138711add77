#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QBXMLNode;

// One line of a QIF record: its code (the first character) and the rest,
// trimmed of spaces and tabs; line counts from 1.
class QIFField {
public:
    QIFField(QString name, QString value, qsizetype line = 0)
        : name_(std::move(name)), value_(std::move(value)), line_(line)
    {
    }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const QString& value() const { return value_; }
    void setValue(const QString& value) { value_ = value; }
    qsizetype line() const { return line_; }

private:
    QString name_;
    QString value_;
    qsizetype line_;
};

using QIFRecord = QList<QIFField>;

// One section of a QIF file: the header's type (empty for records before any
// header) and its records in file order.
class QIFArray {
public:
    const QString& type() const { return type_; }
    void setType(const QString& type) { type_ = type; }
    QList<QIFRecord>& items() { return items_; }
    const QList<QIFRecord>& items() const { return items_; }
    void setItems(const QList<QIFRecord>& items) { items_ = items; }

private:
    QString type_;
    QList<QIFRecord> items_;
};

// The text extensions the QIF and OFX readers share.
namespace ZVQIFImportPluginAdditions {
// The sections of a QIF text; no code is given a meaning here.
QList<QIFArray> QIFArrays(const QString& text);
// The element tree of an OFX text in either form; none without an aggregate.
std::unique_ptr<QBXMLNode> OFXRootNode(const QString& text);
} // namespace ZVQIFImportPluginAdditions
