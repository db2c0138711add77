#pragma once

class QBUndoManager;
class ZVDatabaseManager;

// Undo registration as it was before a conversion, however the conversion ends:
// an importer that stops halfway (an error, an exception) never leaves it off.
class ZVLegacyUndoGuard {
public:
    explicit ZVLegacyUndoGuard(ZVDatabaseManager& manager);
    ~ZVLegacyUndoGuard();
    ZVLegacyUndoGuard(const ZVLegacyUndoGuard&) = delete;
    ZVLegacyUndoGuard& operator=(const ZVLegacyUndoGuard&) = delete;

private:
    QBUndoManager* undo_;
    bool wasEnabled_;
};
