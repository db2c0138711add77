#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

// A scanner over raw bytes (multipart bodies cut at their boundary lines).
class QBDataScanner {
public:
    // A position that also means "at the end".
    static constexpr quint64 NotFound = quint64(std::numeric_limits<qint64>::max());

    explicit QBDataScanner(const QByteArray& data) : data_(data) {}

    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    quint64 scanLocation() const { return scanLocation_; }
    void setScanLocation(quint64 location) { scanLocation_ = location; }
    // The text encoding (QBStringEncoding value) in which texts become bytes; ASCII at first.
    qint64 stringEncoding() const { return stringEncoding_; }
    void setStringEncoding(qint64 encoding) { stringEncoding_ = encoding; }

    bool isAtEnd() const;
    // Moves past the bytes when they stand at the position.
    bool scanData(const QByteArray& bytes);
    // The same for the text in the scanner's encoding; false when it cannot be converted.
    bool scanString(const QString& text);
    // Reads up to the delimiter (not consumed) or to the end; false when nothing
    // was read (at the end, or the delimiter stands at the position).
    bool scanUpToData(const QByteArray& delimiter, QByteArray* into = nullptr);
    bool scanUpToString(const QString& delimiter, QByteArray* into = nullptr);

private:
    QByteArray data_;
    quint64 scanLocation_ = 0;
    qint64 stringEncoding_ = 1;
};
