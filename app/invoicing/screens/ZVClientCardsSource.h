#pragma once

#include "controls/QBVCardReader.h"

#include <QString>

// The cards the clients list offers to add from: those of the contacts folder of
// the settings, or those of a vCard file the user chose for this pick (without a
// folder, or when it holds none). A chosen file is read for this source only:
// the folder of the settings is left as it is.
class ZVClientCardsSource : public QBContactsSource {
public:
    QList<QBAddressBookPerson> people() const override;
    QString emptyListMessage() const override;
    bool canChooseFolder() const override { return true; }
    // A file's path reads that file; anything else is ignored.
    void setFolder(const QString& path) const override;
    const QString& file() const { return file_; }
    // The file dialog's filter of vCard files.
    static QString fileFilter();

private:
    QBVCardContactsSource folder_;
    mutable QString file_;
};
