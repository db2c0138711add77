#pragma once

// Readable failure messages for Qt types in GoogleTest assertions. Force-included
// into every test source, so EXPECT_EQ on QString, QByteArray or QVariant prints text.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QByteArray& value, std::ostream* os) { *os << "QByteArray(\"" << value.toStdString() << "\")"; }
inline void PrintTo(const QDate& value, std::ostream* os) { *os << value.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QDateTime& value, std::ostream* os) { *os << value.toString(Qt::ISODateWithMs).toStdString(); }
inline void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ')';
}
