#pragma once

#include "shell/ZVDocumentsMenu.h"
#include "store/QBDocumentVersion.h"

#include <functional>

// A synchronization service as File > "Open Copy From" lists it: the copies kept there,
// each opened as a new untitled document, their removal, and the service's log-in.
class ZVSynchronizationCopySource : public ZVDocumentCopySource {
public:
    using Search = std::function<void(std::function<void(const std::optional<QList<QBDocumentVersionPtr>>&)>)>;
    using Action = std::function<void()>;

    ZVSynchronizationCopySource(QString description, Search search, Action deleteAll, Action login);

    // The synchronized folder (its log-in chooses the folder) and Dropbox.
    static ZVSynchronizationCopySource& folderSource();
    static ZVSynchronizationCopySource& dropboxSource();
    // Adds both to the documents menus, once.
    static void registerSources();

    QString description() const override { return description_; }
    void searchAvailableDocuments(std::function<void(const std::optional<Versions>& versions)> completion) override;
    void deleteAvailableDocuments() override;
    void showLoginController() override;

private:
    QString description_;
    Search search_;
    Action delete_;
    Action login_;
};
