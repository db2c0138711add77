#pragma once

#include <QString>
#include <QUtf8StringView>
#include <vector>

// The texts of one column of a long load, one text per distinct value: a name
// or payee read a thousand times is kept once, and each row's text shares it
// (Qt's copy-on-write keeps a changed one apart). A repeat may come thousands
// of rows after the text was first read, so every distinct text is kept while
// the load lasts, up to MaximumTexts. A column whose texts seldom repeat (IDs,
// numbers) stops sharing after DecidingLookups texts, and gives its table back.
class QBSharedTexts {
public:
    // Longer texts seldom repeat.
    static constexpr qsizetype MaximumSize = 46;
    static constexpr qsizetype MaximumTexts = 1 << 14;
    static constexpr quint32 DecidingLookups = 4096;

    // Where the bytes' text is, or would be, kept: a find and then a remember
    // of the same bytes hash them once.
    class Place {
    private:
        friend class QBSharedTexts;
        quint64 hash_ = 0;
        size_t index_ = 0;
    };

    bool isSharing() const { return !off_; }
    // The text kept for the bytes (a null text when none), and its place.
    QString find(QUtf8StringView bytes, Place& place);
    // Keeps the text made from the bytes last looked for at place: no find
    // may come between the two.
    void remember(const Place& place, const QString& text);

    qsizetype count() const { return count_; }

private:
    struct Slot {
        quint64 hash = 0;
        QString text; // null: empty
    };
    size_t homeOf(quint64 hash) const { return size_t(hash >> shift_); }
    void grow();

    // Open addressing with linear probing, at most half full; a power of two.
    std::vector<Slot> slots_;
    int shift_ = 64;
    qsizetype count_ = 0;
    quint32 lookups_ = 0;
    quint32 hits_ = 0;
    bool off_ = false;
};
