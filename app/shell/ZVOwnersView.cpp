/*
 * Draws the owners of a ZVOwnerParent as the parts of a bar. setOwnerParent observes the "owners"
 * of the parent's holder, and reloadParts wraps each owner in a ZVOwnerPart; the base gets raw
 * pointers while ownedParts_ keeps the objects alive. The icon and title overrides go from part to
 * owner to person, and a missing link gives an empty image or text.
 */
#include "shell/ZVOwnersView.h"

#include "accounts/ZVOwner.h"
#include "accounts/ZVOwnerParent.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBPercentageFormatter.h"
#include "store/QBDatabaseObject.h"

std::optional<QBDecimal> ZVOwnerPart::ratio() const
{
    return owner_ ? std::optional<QBDecimal>(owner_->ratio()) : std::nullopt;
}

QBRuntimeObject* ZVOwnerPart::observableObject()
{
    return owner_;
}

ZVOwnersView::ZVOwnersView(QWidget* parent) : QBPartsView(parent) {}

ZVOwnersView::~ZVOwnersView()
{
    // The observation's block captures this, so it goes first. The base must let go of its part
    // pointers here, because ownedParts_ is destroyed before the base's destructor runs.
    ownersObservation_ = {};
    setParts({});
}

void ZVOwnersView::setOwnerParent(ZVOwnerParent* parent)
{
    if (parent == ownerParent_)
        return;
    ownersObservation_ = {};
    ownerParent_ = parent;
    // A parent without a holder is still shown, but later changes of its owners aren't followed.
    if (QBDatabaseObject* holder = parent ? parent->ownersHolder() : nullptr)
        ownersObservation_ = holder->observe(QStringLiteral("owners"),
                                             [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { reloadParts(); });
    reloadParts();
}

QList<ZVOwner*> ZVOwnersView::owners() const
{
    return ownerParent_ ? ownerParent_->owners() : QList<ZVOwner*>();
}

void ZVOwnersView::reloadParts()
{
    std::vector<std::unique_ptr<ZVOwnerPart>> previous = std::move(ownedParts_);
    ownedParts_.clear();
    QList<QBPart*> parts;
    for (ZVOwner* owner : owners()) {
        ownedParts_.push_back(std::make_unique<ZVOwnerPart>(owner));
        parts.append(ownedParts_.back().get());
    }
    // The old parts go only once nothing shows them any more.
    setParts(parts);
}

static ZVPerson* personOf(QBPart* part)
{
    auto* ownerPart = dynamic_cast<ZVOwnerPart*>(part);
    return ownerPart && ownerPart->owner() ? ownerPart->owner()->person() : nullptr;
}

QImage ZVOwnersView::iconForPart(QBPart* part) const
{
    ZVPerson* person = personOf(part);
    return person ? person->roundedIcon() : QImage();
}

QString ZVOwnersView::titleForPart(QBPart* part) const
{
    ZVPerson* person = personOf(part);
    return person ? person->name() : QString();
}

QString ZVOwnersView::toolTipForPart(QBPart* part) const
{
    QString text;
    if (ZVPerson* person = personOf(part))
        text = person->name() + QLatin1Char('\n');
    // A part without an owner has no ratio: it reads as zero percent, with no name line before it.
    const std::optional<QBDecimal> ratio = part ? part->ratio() : std::nullopt;
    return text + QBPercentageFormatter::formatValue(ratio.value_or(QBDecimal::zero()), 2);
}

QStringList ZVOwnersView::observedKeyPaths() const
{
    return QStringList{QStringLiteral("person.roundedIcon"), QStringLiteral("person.name")} + QBPartsView::observedKeyPaths();
}

QBPartsView* ZVOwnersView::createPopupView() const
{
    // The new view has no parent widget, so the caller has to take charge of it. It observes the
    // same owners on its own.
    auto* view = new ZVOwnersView;
    view->resize(size());
    view->setBordered(isBordered());
    view->setPartsFont(partsFont());
    view->setOwnerParent(ownerParent_);
    return view;
}
