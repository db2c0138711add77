#pragma once

#include "controls/QBPopUpButton.h"
#include "platform/QBKeyValueObserving.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QBLink;
class QBLinksPreviewWindow;
class QBRuntimeObject;

// The attachments pop-up: lists the links (files and mail messages) that
// all its containers share, in their "links" property, and offers to show
// one, to add files, to remove all links and to preview them. A link is
// only revealed in its folder, never opened or run; the preview is our own
// window. Containers are held while their manager lives.
class QBLinksButton : public QBPopUpButton {
    Q_OBJECT
public:
    explicit QBLinksButton(QWidget* parent = nullptr);
    ~QBLinksButton() override;

    const QList<QBRuntimeObject*>& containers() const { return containers_; }
    // Moves the observation of "links" to the new containers, then updateLinks().
    void setContainers(const QList<QBRuntimeObject*>& containers);

    // The containers' common list; none when they differ or there is no list.
    const std::optional<QList<QBLink*>>& links() const { return links_; }
    void updateLinks();
    void setLinks(const std::optional<QList<QBLink*>>& links);

    // Rebuilds the menu; runs each time it opens.
    void menuNeedsUpdate();

    // Runs each change the button makes to its containers' links (adding files, removing
    // all) inside it, so that a screen makes the change one named undo step; without one
    // the change simply runs.
    using EditBlock = std::function<void(const std::function<void()>& change)>;
    void setEditBlock(EditBlock block) { editBlock_ = std::move(block); }

    // Whether the link's file has gone: its item is greyed but listed, and stays attached.
    static bool isMissing(const QBLink* link);

    // Menu actions.
    void addFiles();
    // The confirmed choice of the open panel: a file link per URL, in order,
    // appended to every container's own list.
    void addFileURLs(const QList<QUrl>& urls);
    void cleanLinks();
    void previewLinks();
    QBLinksPreviewWindow* previewWindow() const { return previewWindow_; }

private:
    static std::optional<QList<QBLink*>> linksOf(const QBRuntimeObject* container);
    static bool sameLinks(const QList<QBLink*>& a, const QList<QBLink*>& b);
    void edit(const std::function<void()>& change);

    QList<QBRuntimeObject*> containers_;
    std::vector<QBObservation> observations_;
    std::optional<QList<QBLink*>> links_;
    QPointer<QBLinksPreviewWindow> previewWindow_;
    EditBlock editBlock_;
};
