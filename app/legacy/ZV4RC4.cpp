#include "legacy/ZV4RC4.h"

#include "foundation/QBTextEncoding.h"

#include <array>
#include <utility>

namespace {
constexpr qint64 macOSRomanEncoding = 30; // the platform's number for Mac OS Roman
}

std::optional<QByteArray> ZV4RC4::apply(const QByteArray& key, const QByteArray& data)
{
    if (key.size() < MinKeyLength || key.size() > MaxKeyLength)
        return std::nullopt;
    std::array<quint8, 256> state;
    for (int i = 0; i < 256; ++i)
        state[i] = quint8(i);
    // The schedule runs over 256 positions, so a key longer than that contributes
    // only its first 256 bytes.
    const qsizetype keyLength = key.size();
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + state[i] + quint8(key[i % keyLength]));
        std::swap(state[i], state[j]);
    }
    QByteArray out(data.size(), Qt::Uninitialized);
    quint8 a = 0, b = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        a = quint8(a + 1);
        b = quint8(b + state[a]);
        std::swap(state[a], state[b]);
        out[n] = char(quint8(data[n]) ^ state[quint8(state[a] + state[b])]);
    }
    return out;
}

std::optional<QByteArray> ZV4RC4::keyForPassword(const QString& password)
{
    if (password.isEmpty() || password.size() > MaxKeyLength)
        return std::nullopt;
    std::optional<QByteArray> bytes = QBDataFromString(password, macOSRomanEncoding);
    // Mac OS Roman has one byte per character; anything else means a lossy conversion.
    if (!bytes || bytes->size() != password.size())
        return std::nullopt;
    return bytes;
}
