#pragma once

class QWidget;
class ZVImportSession;

// The review lists beside the import results: the created transactions with their
// actions and the existing ones to match them with. They are drawn with the
// transaction list, a layer above the screens, which makes them; the results page
// hands them the session while it shows and takes it away (none) when it ends.
class ZVImportReviewLists {
public:
    virtual ~ZVImportReviewLists() = default;
    virtual QWidget* reviewView() = 0;
    virtual void setSession(ZVImportSession* session) = 0;
};
