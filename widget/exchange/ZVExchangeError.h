#pragma once

#include <QString>

// Why a read or rewrite of the exchange file did not happen. The message is shown
// to the user as it stands.
enum class ZVExchangeErrorCode {
    None,
    Busy,              // another process held the lock past the bounded wait
    Unreadable,        // the file exists but fails a check or does not parse; left untouched
    FolderUnavailable, // the group folder cannot be created or opened
    WriteFailed,       // the new file could not be written or renamed into place
    InvalidEntry,      // a text the property list cannot carry
};

struct ZVExchangeError {
    ZVExchangeErrorCode code = ZVExchangeErrorCode::None;
    QString message;

    bool isError() const { return code != ZVExchangeErrorCode::None; }
};
