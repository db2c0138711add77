#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A file among multipart parameters: its bytes, the file name to announce (may be
// empty: the parameter's key is announced then) and its media type (may be empty:
// "application/octet-stream").
class QBURLRequestFileParameter {
public:
    QBURLRequestFileParameter() = default;
    QBURLRequestFileParameter(const QByteArray& data, const QString& name, const QString& contentType);

    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const QString& contentType() const { return contentType_; }
    void setContentType(const QString& contentType) { contentType_ = contentType; }

private:
    QByteArray data_;
    QString name_;
    QString contentType_;
};

Q_DECLARE_METATYPE(QBURLRequestFileParameter)
