/*
 * Lets tests run the peer synchronization controller with no network discovery, no user and no
 * keychain. PeerCopy wires a controller to a document, settings, an identity and a presenter, and
 * gives its client a factory for FakeDiscovery objects. Those objects meet in one process-wide
 * registry, which is how two copies find each other. The controller's questions go to
 * TestPresenter, which records them and answers from fields set beforehand, and its document work
 * goes to TestPeerDocument, which acts on a real database file. Many answers are posted through
 * qbDispatchMain, so a test has to let the main loop run before checking results.
 */
#pragma once

#include "PeerTestSupport.h"
#include "sync/tests/CloudTestSupport.h"

#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBUserDefaults.h"
#include "sync/peer/QBTCPClientController.h"

#include <QFile>
#include <QFileInfo>

#include <map>

// DNS-SD within the process: publications are seen by every browser of their type.
class FakeDiscovery : public QBNetServiceDiscovery {
public:
    // Services are keyed by name alone, so publishing a name again replaces the earlier entry,
    // even one of another type.
    struct Registry {
        std::map<QString, QBNetService> services;
        std::vector<FakeDiscovery*> browsers;
        bool withAddresses = true;
    };
    static Registry& registry()
    {
        // Built on first use and kept until the process ends, so a changed withAddresses carries
        // over from one test to the next.
        static Registry shared;
        return shared;
    }
    ~FakeDiscovery() override
    {
        // Both steps do nothing when already done, and they keep the shared registry from holding
        // a service or browser pointer that outlives this object.
        withdraw();
        stopBrowsing();
    }
    bool publish(const QString& name, const QString& type, quint16 port) override
    {
        QBNetService service{name, type, QString(), QStringLiteral("localhost"), port, {}};
        published_ = name;
        registry().services[name] = service;
        for (FakeDiscovery* browser : registry().browsers)
            if (browser->type_ == type)
                browser->announce(service);
        return true;
    }
    void withdraw() override
    {
        if (published_.isEmpty())
            return;
        // A copy, because the entry is erased next while the removal callbacks still need its type
        // and name.
        const QBNetService service = registry().services[published_];
        registry().services.erase(published_);
        published_.clear();
        for (FakeDiscovery* browser : registry().browsers)
            if (browser->type_ == service.type && browser->callbacks_.didRemove)
                browser->callbacks_.didRemove(service);
    }
    QString publishedName() const override { return published_; }
    void browse(const QString& type, BrowseCallbacks callbacks) override
    {
        type_ = type;
        callbacks_ = std::move(callbacks);
        // Registered before the replay below: services already published are announced by the
        // loop, later ones by publish().
        registry().browsers.push_back(this);
        if (callbacks_.willSearch)
            callbacks_.willSearch();
        for (const auto& [name, service] : registry().services)
            if (service.type == type)
                announce(service);
    }
    void stopBrowsing() override { std::erase(registry().browsers, this); }
    // Looks the service up by name and ignores the timeout. A service withdrawn meanwhile is
    // reported as not found, with the caller's own description handed back. The completion runs on
    // a later turn of the main loop, so it gets copies instead of the caller's reference.
    void resolve(const QBNetService& service, int, std::function<void(bool, const QBNetService&)> completion) override
    {
        ++resolves;
        auto it = registry().services.find(service.name);
        QBNetService resolved = it == registry().services.end() ? service : it->second;
        resolved.addresses = {QHostAddress(QHostAddress::LocalHost)};
        const bool found = it != registry().services.end();
        qbDispatchMain([completion, found, resolved] { completion(found, resolved); });
    }
    // Counts the calls of all instances together, so a test compares it with the value it read
    // beforehand.
    static inline int resolves = 0;

private:
    // Takes the service by value, so the address added here stays out of the registry. With
    // withAddresses off, the browser hears of a service without addresses.
    void announce(QBNetService service)
    {
        if (registry().withAddresses)
            service.addresses = {QHostAddress(QHostAddress::LocalHost)};
        if (callbacks_.didFind)
            callbacks_.didFind(service);
    }
    QString published_, type_;
    BrowseCallbacks callbacks_;
};

// The document side over one of the two real copies; a restore reopens the copy.
class TestPeerDocument : public QBPeerDocument {
public:
    // Keeps a reference to the owner's pointer, not to the document: after a restore the owner
    // sees the reopened copy through the same pointer, which must outlive this object.
    explicit TestPeerDocument(std::unique_ptr<CloudDocument>& copy) : copy_(copy) {}
    QString rootObjectID() const override { return copy_->manager->rootObject()->ID(); }
    bool hasFile() const override { return hasFile_; }
    QString name() const override { return QFileInfo(copy_->path).completeBaseName(); }
    quint64 changeCount() const override { return changes_; }
    void saveAndZip(std::function<void(const QString&, const QString&)> completion) override
    {
        QBError error;
        if (!copy_->save(&error)) {
            completion({}, error.message());
            return;
        }
        // The suffix is added to the full file name: a copy at Home.zdb asks for Home.zdb.zip in
        // the temporary directory.
        const QString archive = QBFileManager::validPathForCreatingNewFileAtPath(
            QDir::temp().filePath(QFileInfo(copy_->path).fileName() + QStringLiteral(".zip")));
        if (!QBFileManager::zipFiles({copy_->path}, archive, QString(), QString(), &error)) {
            completion({}, error.message());
            return;
        }
        completion(archive, {});
        // Posted only after a successful save, once the completion has returned, so an edit made
        // by this hook is not in the archive.
        if (afterSaveAndZip)
            qbDispatchMain(afterSaveAndZip);
    }
    void unzipAndRestore(const QString& archive, std::function<void(const QString&)> completion) override
    {
        QBError error;
        const QString extracted = QBFileManager::unzipDocumentWithExtensions({QStringLiteral("zdb")}, archive, &error);
        if (extracted.isEmpty()) {
            completion(QStringLiteral("unzip failed"));
            return;
        }
        // Read now, because copy_ is null between the reset and the reopening below.
        const QString path = copy_->path;
        qbDispatchMain([this, extracted, path, completion] {
            // The order matters: the document is closed before its file goes, and the old file is
            // removed first because QFile::copy refuses to overwrite an existing one.
            copy_.reset();
            QFile::remove(path);
            const bool copied = QFile::copy(extracted, path);
            QFile::remove(extracted);
            copy_ = CloudDocument::open(path);
            ++changes_;
            ++restores;
            completion(copied && copy_ ? QString() : QStringLiteral("restore failed"));
        });
    }
    void synchronizeWithArchive(const QString& archive, std::function<void(bool, const QString&)> completion) override
    {
        copy_->queue->synchronizeWithDatabaseAtURL(QUrl::fromLocalFile(archive), false, QImage(), {},
                                                   [this, completion](bool cancelled, const QString& message) {
                                                       // Counted before the completion runs, so the
                                                       // completion already sees the new change count. A
                                                       // cancelled or failed synchronization leaves it
                                                       // alone.
                                                       if (!cancelled && message.isEmpty())
                                                           ++changes_;
                                                       completion(cancelled, message);
                                                   });
    }
    // An edit by the user of this copy.
    void edit(const QString& item)
    {
        copy_->add(item);
        ++changes_;
    }
    QStringList itemNames() const
    {
        QStringList names;
        for (SessionItem* item : copy_->manager->items())
            names.append(item->name());
        // Sorted, so the lists of two copies can be compared whatever order their managers return.
        names.sort();
        return names;
    }

    bool hasFile_ = true;
    std::function<void()> afterSaveAndZip;
    int restores = 0;

private:
    std::unique_ptr<CloudDocument>& copy_;
    quint64 changes_ = 0;
};

// Answers like a user would, a turn of the loop later.
class TestPresenter : public QBTCPClientControllerPresenter {
public:
    void showError(const QString& text) override { errors.append(text); }
    void chooseMode(const QString& title, bool synchronizeEnabled,
                    std::function<void(std::optional<Mode>)> answer) override
    {
        modeTitles.append(title);
        synchronizeOffered.push_back(synchronizeEnabled);
        // Kept even when the answer is posted below; with holdMode set nothing is posted, and the
        // test has to call pendingMode itself.
        pendingMode = answer;
        if (holdMode)
            return;
        // modeAnswer is copied at the time of the question, so changing it afterwards affects only
        // later questions.
        qbDispatchMain([answer, mode = modeAnswer] { answer(mode); });
    }
    void showProgress(const QString&, const QString& text, std::function<void()> cancel) override
    {
        progressTexts.append(text);
        cancelProgress = std::move(cancel);
    }
    void setProgress(float value) override
    {
        lastProgress = value;
        ++progressReports;
    }
    void dismissAlert() override { ++dismissals; }
    void confirmPairing(const QString&, const QString& code, std::function<void(bool)> answer) override
    {
        codes.append(code);
        qbDispatchMain([answer, agreed = agreePairing] { answer(agreed); });
    }
    void beep() override { ++beeps; }

    std::optional<Mode> modeAnswer = Mode::Synchronize;
    bool holdMode = false;
    bool agreePairing = true;
    std::function<void(std::optional<Mode>)> pendingMode;
    std::function<void()> cancelProgress;
    QStringList errors, modeTitles, progressTexts, codes;
    std::vector<bool> synchronizeOffered;
    // Stays -1 until the first report, which tells no progress at all from a progress of 0.
    float lastProgress = -1;
    int progressReports = 0;
    int dismissals = 0;
    int beeps = 0;
};

// One copy of the program: its document, settings, identity, presenter and controller.
struct PeerCopy {
    // The identity provider captures this and the controller is given pointers to members, so a
    // PeerCopy must stay where it was built.
    PeerCopy(std::unique_ptr<CloudDocument>& copy, const QString& settingsPath)
        : document(copy), defaults(settingsPath), identity(QBPeerIdentity::create(QStringLiteral("test")))
    {
        // Asked for as the keychain would be: only when a conversation needs it.
        controller = std::make_unique<QBTCPClientController>(
            &document, &presenter, &defaults, QBTCPClientController::IdentityProvider([this] {
                // Counts refused requests too.
                ++identityRequests;
                return refuseIdentity ? nullptr : std::shared_ptr<const QBPeerIdentity>(identity);
            }));
        controller->setClient(std::make_unique<QBTCPClient>(&defaults, [] { return std::make_unique<FakeDiscovery>(); }));
    }
    quint16 port() const { return quint16(controller->client()->server()->port()); }
    // The fingerprints this copy has paired with, read from the same settings key that
    // QBTCPServer::authorize writes.
    QStringList paired() const { return defaults.stringArrayForKey(QBTCPServer::AuthorizedIDsKey); }
    bool idle() const { return !controller->activeConnection(); }

    TestPeerDocument document;
    QBUserDefaults defaults;
    std::shared_ptr<QBPeerIdentity> identity;
    int identityRequests = 0;
    bool refuseIdentity = false;
    TestPresenter presenter;
    // Declared last so that it is destroyed first, while the document, presenter and settings it
    // was given still exist.
    std::unique_ptr<QBTCPClientController> controller;
};
