#include "import/session/ZVSharedImportedTexts.h"

QString ZVSharedImportedTexts::text(QStringView view)
{
    if (!sharing_)
        return view.toString();
    if (++asked_ == TrialTexts && repeated_ * 4 < TrialTexts) {
        // Fewer than a quarter repeated: looking costs more than it saves.
        sharing_ = false;
        texts_ = {};
        return view.toString();
    }
    // Looked for over the record's own characters: only a new text is copied.
    if (const auto found = texts_.constFind(QString::fromRawData(view.constData(), view.size()));
        found != texts_.cend()) {
        ++repeated_;
        return *found;
    }
    QString text = view.toString();
    if (texts_.size() < Capacity)
        texts_.insert(text);
    return text;
}
