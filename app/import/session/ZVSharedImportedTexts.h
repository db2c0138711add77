#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// The texts one statement field gives its transactions. A value that repeats over the
// lines (payees, types) is one string that they share, not an allocation a line; a
// field whose values seldom repeat (memos, IDs) is soon copied without looking.
class ZVSharedImportedTexts {
public:
    // The text of `view`: the shared one when the field had it before.
    QString text(QStringView view);

private:
    // Texts seen before the field is judged: a quarter of them must have repeated.
    static constexpr qsizetype TrialTexts = 1024;
    // Distinct texts kept at most: a long statement's further new texts are copied.
    static constexpr qsizetype Capacity = 8192;

    QSet<QString> texts_;
    qsizetype asked_ = 0;
    qsizetype repeated_ = 0;
    bool sharing_ = true;
};
