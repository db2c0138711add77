/*
 * Passes each step of an export on to its handlers, then ends in one of two ways. Finalizing
 * deletes the handlers and commits the scratch copy; cancelling only discards pending files and
 * tells the handlers, which stay in the list. The session keeps plain pointers to the manager and
 * the handlers.
 */
#include "export/ZVExportSession.h"

#include "export/ZVExportDataHandler.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVURLExportDataHandler.h"
#include "store/QBDatabaseManagerCopy.h"
#include "sync/http/QBAnalytics.h"

#include <algorithm>

ZVExportSession::ZVExportSession(QBDatabaseManager* scratchCopy)
    : databaseManager_(scratchCopy)
    , analytics_([](const QString& name, const QVariantMap& properties) {
        // The default recorder; an empty one set later turns the recording off, as finalizing
        // tests for it.
        QBAnalytics::sharedInstance()->track(name, properties);
    })
{
}

ZVExportSession::~ZVExportSession() = default;

void ZVExportSession::addDataHandler(ZVExportDataHandler* handler)
{
    if (handler && !dataHandlers_.contains(handler))
        dataHandlers_.append(handler);
}

void ZVExportSession::checkUnmappedValues()
{
    // Runs over a copy of the list, as the other steps do, so a handler added meanwhile cannot
    // upset the loop and is first reached by the next step.
    for (ZVExportDataHandler* handler : QList<ZVExportDataHandler*>(dataHandlers_))
        handler->checkUnmappedValues();
}

void ZVExportSession::formatTransactions()
{
    for (ZVExportDataHandler* handler : QList<ZVExportDataHandler*>(dataHandlers_))
        handler->formatTransactions();
}

void ZVExportSession::createData()
{
    for (ZVExportDataHandler* handler : QList<ZVExportDataHandler*>(dataHandlers_))
        handler->createData();
}

void ZVExportSession::handleDataWithCompletionHandler(const Completion& completion)
{
    for (ZVExportDataHandler* handler : QList<ZVExportDataHandler*>(dataHandlers_))
        handler->handleDataWithCompletionHandler(completion);
}

bool ZVExportSession::isHandlingData() const
{
    return std::any_of(dataHandlers_.cbegin(), dataHandlers_.cend(), [](const ZVExportDataHandler* handler) {
        return handler->status() == ZVExportDataHandler::Handling;
    });
}

void ZVExportSession::finalizeDataHandlers(const QList<ZVExportDataHandler*>& handlers)
{
    for (ZVExportDataHandler* handler : handlers) {
        if (!handler || !dataHandlers_.contains(handler))
            continue;
        // Fetched before the callback and kept, as the configuration may have to be deleted after
        // it.
        ZVExportPlugin* plugin = handler->plugin();
        if (plugin && analytics_)
            analytics_(QStringLiteral("Export"), {{QStringLiteral("type"), handler->objectClass().name()},
                                                 {QStringLiteral("format"), plugin->formatDescription()}});
        if (handler->finalizationHandler())
            handler->finalizationHandler()(handler, false);
        // A configuration in no list was made for this export alone; one in a list remains stored.
        if (plugin && !plugin->list() && !plugin->isDeleted())
            plugin->deleteObject();
        if (auto* file = dynamic_cast<ZVURLExportDataHandler*>(handler))
            file->discardPendingFile();
        if (!handler->isDeleted())
            handler->deleteObject();
    }
    // Compares pointers without following them, since these handlers are already deleted.
    dataHandlers_.removeIf([&handlers](ZVExportDataHandler* handler) { return handlers.contains(handler); });
    // Runs at every call, even while other handlers remain.
    if (databaseManager_)
        QB::commitChangesToOriginalDatabaseManager(*databaseManager_);
}

void ZVExportSession::cancel()
{
    for (ZVExportDataHandler* handler : std::as_const(dataHandlers_)) {
        if (auto* file = dynamic_cast<ZVURLExportDataHandler*>(handler))
            file->discardPendingFile();
        if (handler->finalizationHandler())
            handler->finalizationHandler()(handler, true);
    }
}
