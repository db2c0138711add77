#pragma once

#include "library/screens/ZVLegacyDocumentFormats.h"

#include "legacy/ZV4Manager.h"

#include <memory>

// The document's reader of v4 archives: the file read with the password, then
// converted when every section deciphered.
class ZV4LegacyDocumentReader : public ZVLegacyDocumentReader {
public:
    bool open(const QUrl& url, const QString& password, QBError* error) override;
    bool isLocked() const override { return root_ && root_->failedDecryption(); }
    bool importInto(ZVDatabaseManager& manager, QBError* error) override;

private:
    std::unique_ptr<ZV4Manager> root_;
};
