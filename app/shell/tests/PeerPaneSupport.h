/*
 * Inert doubles of the discovery and document interfaces, for showing panes with neither a network
 * nor a saved file. Completions are called before the method returns, with a failure, so a caller
 * has its answer at once and no event loop is needed. The one state kept is the published name,
 * from publish until withdraw.
 */
#pragma once

#include "sync/peer/QBNetServiceDiscovery.h"
#include "sync/peer/QBPeerDocument.h"

// Discovery that finds nothing: peers are reached by host and port.
class SilentDiscovery : public QBNetServiceDiscovery {
public:
    bool publish(const QString& name, const QString&, quint16) override
    {
        // Publishing reports success without announcing anything; the name is kept so that
        // publishedName can return it.
        published_ = name;
        return true;
    }
    void withdraw() override { published_.clear(); }
    QString publishedName() const override { return published_; }
    // The callbacks are dropped, so browsing reports neither a service nor an error.
    void browse(const QString&, BrowseCallbacks) override {}
    void stopBrowsing() override {}
    void resolve(const QBNetService& service, int, std::function<void(bool, const QBNetService&)> completion) override
    {
        completion(false, service);
    }

private:
    QString published_;
};

// A document never saved, for panes that only show and hide.
class UnsavedPeerDocument : public QBPeerDocument {
public:
    QString rootObjectID() const override { return QStringLiteral("root"); }
    bool hasFile() const override { return false; }
    QString name() const override { return {}; }
    quint64 changeCount() const override { return 0; }
    void saveAndZip(std::function<void(const QString&, const QString&)> completion) override
    {
        // The first text stays empty and the second carries the reason.
        completion({}, QStringLiteral("unsaved"));
    }
    void unzipAndRestore(const QString&, std::function<void(const QString&)> completion) override
    {
        completion(QStringLiteral("unsaved"));
    }
    void synchronizeWithArchive(const QString&, std::function<void(bool, const QString&)> completion) override
    {
        completion(false, QStringLiteral("unsaved"));
    }
};
