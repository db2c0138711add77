#pragma once

// Shared by the keyed archiver and unarchiver: the archive's fixed names.

#include <QByteArray>
#include <QString>

namespace QBKeyedArchiveFormat {

inline constexpr const char* archiverName = "NSKeyedArchiver";
inline constexpr quint64 version = 100000;
inline constexpr double referenceDateOffset = 978307200.0; // 2001-01-01 as seconds since 1970

// Keys beginning with "$" belong to the format; an object's own such keys get one more "$".
inline QString escapedKey(const QString& key)
{
    return key.startsWith(u'$') ? u'$' + key : key;
}

} // namespace QBKeyedArchiveFormat

namespace QBKeyedArchiveFormat {

// Checks the structure of a binary property list before it is parsed: the trailer,
// the offset table and every container's references within bounds, no container
// that contains itself, nesting at most maxDepth deep and at most maxNodes nodes once
// shared references are expanded. The parser would otherwise recurse without bound
// (a stack overflow on deep nesting) or copy shared parts exponentially.
bool checkBinaryPropertyList(const QByteArray& bytes, int maxDepth, quint64 maxNodes, QString* problem);

} // namespace QBKeyedArchiveFormat
