#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <limits>
#include <optional>
#include <vector>

// Reads a binary property list ("bplist00") in place: one pass checks the trailer, the
// offset table and every object's bounds, and records each object's kind and extent in
// one array; values are decoded only when asked for, so a reader walks the objects it
// needs without building a tree. Objects are named by their index in the file's table.
//
// Property lists are outside input. read() walks the objects reachable from the root
// (the only ones any accessor can be handed; others stay Unread, as libplist never reads
// them either), and succeeds only when each lies before the offset table, every reference
// names an object of the table, every dictionary key is a text, and no container contains
// itself or nests deeper than the limit; after that no accessor reads outside the bytes. Accessors are iterative, so nothing
// here recurses. It reads what libplist 2.2 reads (integers of 1 to 16 bytes, of which
// the last 8 count; reals of 4 or 8; UIDs of 1 to 4; texts in ASCII bytes or UTF-16,
// whose unpaired surrogates are dropped; sets as lists) and refuses the rest, and, as
// the program's check before libplist always did, lengths written in 16 bytes. Texts
// may hold NUL characters (libplist's C strings could not).
class QBBinaryPropertyListReader {
public:
    enum class Type : quint8 { Boolean, Integer, Real, Date, Data, String, UID, Array, Dictionary, Unread };
    using Object = quint32;

    struct Limits {
        qsizetype maxBytes = std::numeric_limits<qint32>::max();
        int maxDepth = 512; // containers on any path from the root
        // Values once shared containers are expanded (what a conversion to a tree makes).
        quint64 maxExpandedValues = std::numeric_limits<quint64>::max();
    };

    // False, with *problem saying what is wrong, when the bytes are no readable
    // property list; the reader then holds nothing. Keeps a (shared) copy of data.
    bool read(const QByteArray& data, QString* problem = nullptr);
    bool read(const QByteArray& data, const Limits& limits, QString* problem = nullptr);

    Object root() const { return root_; }
    quint32 objectCount() const { return quint32(entries_.size()); }
    Type type(Object object) const { return entries_[object].type; }
    bool isType(Object object, Type type) const { return entries_[object].type == type; }

    // Scalars; each answers its type's empty value for an object of another type.
    bool boolean(Object object) const;
    quint64 integer(Object object) const; // the bits as stored: archives read them signed
    double real(Object object) const;
    double date(Object object) const; // seconds since 2001-01-01
    // A date's instant in UTC, to the millisecond below its value rounded to microseconds
    // (writers keep microseconds); invalid past 10^11 seconds from 2001 or not a number.
    QDateTime dateTime(Object object) const;
    quint64 uid(Object object) const;
    QByteArray data(Object object) const;
    QString string(Object object) const;
    // Whether a text object holds exactly these UTF-8 bytes (no conversion for ASCII texts).
    bool stringEquals(Object object, QByteArrayView utf8) const;

    // Containers: a list's items, a dictionary's pairs (0 for other types). item, key and
    // value take a container of that kind and an index below its count.
    quint32 count(Object object) const;
    Object item(Object list, quint32 index) const { return reference(list, index); }
    Object key(Object dictionary, quint32 index) const { return reference(dictionary, index); }
    Object value(Object dictionary, quint32 index) const { return reference(dictionary, count(dictionary) + index); }
    // The value of the first pair whose key is this text; empty when absent or not a dictionary.
    std::optional<Object> value(Object dictionary, QByteArrayView utf8Key) const;

private:
    struct Entry {
        quint32 start;  // the payload: the value's bytes, a container's references
        quint32 length; // bytes of a scalar, units of a text or data, a container's count
        Type type;
        bool wide;      // a text in UTF-16
    };

    Object reference(Object container, quint32 index) const
    {
        return Object(bigEndian(entries_[container].start + quint64(index) * quint64(referenceSize_), referenceSize_));
    }
    bool readEntry(Object object, QString* problem);
    bool readTree(const Limits& limits, QString* problem);
    quint64 bigEndian(quint64 offset, int width) const
    {
        const uchar* at = data_ + offset;
        switch (width) {
        case 1: return at[0];
        case 2: return quint64(at[0]) << 8 | at[1];
        default: {
            quint64 out = 0;
            for (int i = 0; i < width; ++i)
                out = (out << 8) | at[i];
            return out;
        }
        }
    }

    QByteArray bytes_;
    const uchar* data_ = nullptr;
    std::vector<Entry> entries_;
    quint64 objectsEnd_ = 0; // the offset table's start
    int offsetSize_ = 1;
    int referenceSize_ = 1;
    Object root_ = 0;
};
