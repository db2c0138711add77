/*
 * Packs short texts one after another into shared blocks: fromUtf8 gets space from room, writes
 * the characters there, and textAt closes the text and claims its space.
 */
#include "store/QBTextBlocks.h"

#include <algorithm>

QString QBTextBlocks::fromUtf8(QUtf8StringView bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaximumLength)
        return QString::fromUtf8(bytes.data(), bytes.size());
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = begin + bytes.size();
    // Outside ASCII the UTF-16 length is known only after decoding, so the text is decoded first
    // and then copied.
    if (std::any_of(begin, end, [](unsigned char byte) { return byte >= 0x80; })) {
        const QString decoded = QString::fromUtf8(bytes.data(), bytes.size());
        char16_t* characters = room(decoded.size());
        std::copy(decoded.utf16(), decoded.utf16() + decoded.size(), characters);
        return textAt(characters, decoded.size());
    }
    // Plain ASCII widens as it stands.
    char16_t* characters = room(bytes.size());
    std::copy(begin, end, characters);
    return textAt(characters, bytes.size());
}

char16_t* QBTextBlocks::room(qsizetype length)
{
    // The extra one is the ending zero: with used_ at 2000, 47 characters still fit and 48 start a
    // new block.
    if (!block_.d_ptr() || used_ + length + 1 > BlockLength) {
        block_ = QStringPrivate(QTypedArrayData<char16_t>::allocate(BlockLength));
        used_ = 0;
    }
    return block_.data() + used_;
}

QString QBTextBlocks::textAt(char16_t* characters, qsizetype length)
{
    characters[length] = u'\0';
    used_ += length + 1;
    // The QStringPrivate made below takes over a reference without adding one.
    block_.d_ptr()->ref();
    return QString(QStringPrivate(block_.d_ptr(), characters, length));
}
