#pragma once

#include <QString>
#include <QUtf8StringView>

// Makes texts that share heap blocks: a loaded document keeps an ID and a few
// short texts per row, and a heap block of its own for each (header, rounding
// and the allocator's bookkeeping) costs more than the characters. Each text
// counts as one reference to its block, so Qt's own copy-on-write keeps texts
// apart: any change to a text that shares its block copies it first, and a
// block is freed with the last text in it. The room of a text that goes away
// is not reused while its block lives: make only texts that are kept.
class QBTextBlocks {
public:
    QBTextBlocks() = default;
    QBTextBlocks(const QBTextBlocks&) = delete;
    QBTextBlocks& operator=(const QBTextBlocks&) = delete;

    // As QString::fromUtf8; a text longer than MaximumLength has a block of its own.
    QString fromUtf8(QUtf8StringView bytes);
    static constexpr qsizetype MaximumLength = 256;
    // The characters of one block (a few kilobytes: one text kept alive keeps them all).
    static constexpr qsizetype BlockLength = 2048;

private:
    // Room for length characters and the ending zero in the block being filled.
    char16_t* room(qsizetype length);
    // The text of the characters written there, taking its room and a reference to the block.
    QString textAt(char16_t* characters, qsizetype length);
    // The block being filled, held so that its texts never see it unshared.
    QStringPrivate block_;
    qsizetype used_ = 0;
};
