/*
 * Shows the peers of a QBTCPClientController, takes a typed host and port, and puts the
 * controller's messages and questions on sheets. Every alert goes through present, which first
 * drops the one on screen; alert_ names the one whose answer still counts. progressBar_ points
 * into the current progress alert, and resumeProgress_ holds what is needed to build that alert
 * again after a pairing question. The resolve spinner is a child of the list's viewport and is
 * placed by hand, so scrolling has to move it.
 */
#include "shell/ZVPeerPresenter.h"

#include "controls/QBAlert.h"
#include "platform/QBLocalizedString.h"
#include "sync/peer/QBTCPClientController.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

QString frameworkText(const char* key)
{
    return QBFrameworkLocalizedString(QString::fromLatin1(key));
}

QString appText(const char* key)
{
    return QBLocalizedString(QString::fromLatin1(key));
}

// The three mode rows in the order of the modes' values.
QWidget* makeModeChooser(QButtonGroup* group, bool synchronizeEnabled)
{
    auto* chooser = new QWidget;
    chooser->setObjectName(QStringLiteral("synchronizationModeMatrix"));
    auto* layout = new QVBoxLayout(chooser);
    layout->setContentsMargins(0, 0, 0, 0);
    const char* labels[] = {"PeerSynchronizationModeSynchronize", "PeerSynchronizationModeSend",
                            "PeerSynchronizationModeGet"};
    for (int row = 0; row < 3; ++row) {
        auto* button = new QRadioButton(frameworkText(labels[row]), chooser);
        // The row is the button's id, and chooseMode casts the checked id straight to Mode.
        group->addButton(button, row);
        layout->addWidget(button);
    }
    // Row 0 stays chosen even when disabled: the controller answers that choice with a beep.
    group->button(0)->setChecked(true);
    group->button(0)->setEnabled(synchronizeEnabled);
    chooser->adjustSize();
    return chooser;
}

// The program's own icon, as the desktop knows it; a computer where it knows none.
QIcon programIcon()
{
    QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("zelvano"));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    return icon;
}

// Every peer alert says whose it is: the program's icon heads it and names its window.
void addProgramIcon(QBAlert* alert)
{
    const QIcon icon = programIcon();
    alert->setWindowIcon(icon);
    // An alert without a box layout gets only the window icon, with no picture at its head.
    auto* column = qobject_cast<QBoxLayout*>(alert->layout());
    if (!column)
        return;
    auto* label = new QLabel(alert);
    label->setObjectName(QStringLiteral("alertIcon"));
    constexpr int side = ZVPeerPresenter::alertIconSize;
    QPixmap pixmap = icon.pixmap(side, side);
    // A stand-in drawn only small is shown at the size of the others.
    if (!pixmap.isNull() && pixmap.width() < side)
        pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(pixmap);
    column->insertWidget(0, label, 0, Qt::AlignLeft);
}

} // namespace

ZVPeerPresenter::ZVPeerPresenter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BonjourController"));
    auto* layout = new QVBoxLayout(this);
    peerList_ = new QListView(this);
    peerList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    peerList_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(peerList_);
    // The resolve spinner sits on the chosen peer's row, at its right end.
    resolving_ = new QProgressBar(peerList_->viewport());
    resolving_->setObjectName(QStringLiteral("resolvingIndicator"));
    // An empty range turns the bar into a busy indicator that shows no particular progress.
    resolving_->setRange(0, 0);
    resolving_->setTextVisible(false);
    resolving_->setVisible(false);
    connect(peerList_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZVPeerPresenter::placeResolvingIndicator);
    unavailable_ = new QLabel(this);
    unavailable_->setWordWrap(true);
    unavailable_->setTextFormat(Qt::PlainText);
    unavailable_->setVisible(false);
    layout->addWidget(unavailable_);

    // Without a discovery daemon the list stays empty: the other device's host and port are typed.
    auto* typed = new QHBoxLayout;
    hostField_ = new QLineEdit(this);
    hostField_->setPlaceholderText(appText("PeerHostPlaceholder"));
    portField_ = new QSpinBox(this);
    // Starts empty: 0 stands for "no port typed" and shows nothing.
    portField_->setRange(0, std::numeric_limits<quint16>::max());
    // The special text is shown at the minimum, 0. It is a space because an empty text would
    // switch the feature off and show the digit.
    portField_->setSpecialValueText(QStringLiteral(" "));
    portField_->setValue(0);
    connectButton_ = new QPushButton(appText("PeerConnect"), this);
    typed->addWidget(hostField_, 1);
    typed->addWidget(portField_);
    typed->addWidget(connectButton_);
    layout->addLayout(typed);
    ownPortLabel_ = new QLabel(this);
    ownPortLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(ownPortLabel_);

    connect(peerList_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (controller_ && index.isValid())
            controller_->handleDoubleClick(index.row());
    });
    connect(connectButton_, &QPushButton::clicked, this, &ZVPeerPresenter::connectToTypedHost);
    connect(hostField_, &QLineEdit::returnPressed, this, &ZVPeerPresenter::connectToTypedHost);
    // Puts the panel in its state without a controller: no peers, the connect button off, the
    // spinner hidden and no own port. It needs all the widgets made above.
    setController(nullptr);
}

ZVPeerPresenter::~ZVPeerPresenter()
{
    dropAlert();
}

void ZVPeerPresenter::setController(QBTCPClientController* controller)
{
    // The controller isn't owned and this plain pointer doesn't notice its end, so
    // setController(nullptr) has to come before the controller is destroyed.
    controller_ = controller;
    peerList_->setModel(controller_ ? controller_->peerList() : nullptr);
    connectButton_->setEnabled(controller_ != nullptr);
    setResolving(false);
    if (!controller_)
        dropAlert();
    updateOwnPort();
}

void ZVPeerPresenter::setUnavailableReason(const QString& reason)
{
    unavailable_->setText(reason);
    unavailable_->setVisible(!reason.isEmpty());
}

bool ZVPeerPresenter::isResolving() const
{
    // isVisible would also be false while the panel itself is hidden; isHidden tells only whether
    // the spinner was switched off.
    return !resolving_->isHidden();
}

void ZVPeerPresenter::connectToTypedHost()
{
    const QString host = hostField_->text().trimmed();
    // Return in the host field gets here even while the connect button is disabled, so the
    // controller is tested too. The port field's range ends at 65535, so the cast to quint16 loses
    // nothing.
    if (controller_ && !host.isEmpty() && portField_->value() > 0)
        controller_->connectToHost(host, quint16(portField_->value()));
}

void ZVPeerPresenter::updateOwnPort()
{
    QBTCPServer* server = controller_ && controller_->client() ? controller_->client()->server() : nullptr;
    // Port 0 counts as not listening and leaves the label empty.
    const bool listening = server && server->port() > 0;
    ownPortLabel_->setText(listening ? appText("PeerOwnPort").replace(QStringLiteral("%@"), QString::number(server->port()))
                                     : QString());
}

void ZVPeerPresenter::dropAlert()
{
    // The members are cleared and the block is taken away before the alert is dismissed, so ending
    // it this way reaches no answer. deleteLater keeps the alert alive for code that may still be
    // running inside it.
    QBAlert* alert = alert_.data();
    alert_ = nullptr;
    progressBar_ = nullptr;
    if (!alert)
        return;
    alert->setBlock(nullptr);
    alert->dismiss();
    alert->deleteLater();
}

void ZVPeerPresenter::present(QBAlert* alert, std::function<void(QBAlert*, qint64)> answered)
{
    dropAlert();
    addProgramIcon(alert);
    // Set before the sheet is shown, since the block compares alert_ with the alert that ended.
    alert_ = alert;
    // The block can run after the panel is gone, so it holds a QPointer and not a bare this.
    QPointer<ZVPeerPresenter> self(this);
    QWidget* window = window_ ? window_.data() : this->window();
    alert->showInWindow(window, [self, answered = std::move(answered)](QBAlert* ended, qint64 index) {
        ended->deleteLater();
        // An alert that was replaced, or whose panel is gone, is only deleted; its answer goes
        // nowhere.
        if (!self || self->alert_ != ended)
            return;
        // Cleared before the answer runs, so the answer can present another alert and
        // confirmPairing can see whether it did.
        self->alert_ = nullptr;
        self->progressBar_ = nullptr;
        // A sheet the program ended is no answer of the user's.
        if (index != QBAlert::DismissedIndex && answered)
            answered(ended, index);
    });
}

void ZVPeerPresenter::showError(const QString& text)
{
    present(new QBAlert(frameworkText("Error"), text, QString(), {frameworkText("OK")}, window_), {});
}

void ZVPeerPresenter::chooseMode(const QString& title, bool synchronizeEnabled,
                                 std::function<void(std::optional<Mode>)> answer)
{
    auto* alert = new QBAlert(title, frameworkText("SelectSynchronizationMode"), frameworkText("Cancel"),
                              {frameworkText("OK")}, window_);
    // As the alert's child the group lives until the alert's deferred deletion, so the answer can
    // still read the checked button.
    auto* group = new QButtonGroup(alert);
    alert->setAccessoryView(makeModeChooser(group, synchronizeEnabled));
    present(alert, [group, answer = std::move(answer)](QBAlert* ended, qint64 index) {
        if (index == ended->cancelButtonIndex())
            answer(std::nullopt);
        else
            answer(Mode(group->checkedId()));
    });
}

void ZVPeerPresenter::showProgress(const QString& title, const QString& text, std::function<void()> cancel)
{
    // Keeps copies of the arguments so that confirmPairing can have this alert built again. cancel
    // has to be copied here before it is moved into the block below.
    resumeProgress_ = [this, title, text, cancel] { showProgress(title, text, cancel); };
    auto* alert = new QBAlert(title, text, frameworkText("Cancel"), {}, window_);
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("synchronizationProgressIndicator"));
    bar->setRange(0, progressSteps);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(progressBarWidth);
    alert->setAccessoryView(bar);
    present(alert, [cancel = std::move(cancel)](QBAlert*, qint64) {
        if (cancel)
            cancel();
    });
    // Set only now, because present drops the former alert and clears progressBar_ on the way.
    progressBar_ = bar;
}

void ZVPeerPresenter::setProgress(float progress)
{
    // With 1000 steps, 0.25 gives 250, and 1.7 is held at 1000. While no progress alert shows, the
    // value is dropped.
    if (progressBar_)
        progressBar_->setValue(int(std::clamp(progress, 0.0F, 1.0F) * progressSteps));
}

void ZVPeerPresenter::dismissAlert()
{
    dropAlert();
}

void ZVPeerPresenter::confirmPairing(const QString& title, const QString& code, std::function<void(bool)> answer)
{
    const QString message = frameworkText("PeerPairingCode").replace(QStringLiteral("%@"), code);
    auto* alert = new QBAlert(title, message, appText("PeerCodesDiffer"), {appText("PeerCodesAgree")}, window_);
    alert->setObjectName(QStringLiteral("pairingAlert"));
    // The answering side's progress gives way to the code and comes back once the user agreed.
    std::function<void()> resume = progressBar_ ? std::exchange(resumeProgress_, {}) : std::function<void()>();
    QPointer<ZVPeerPresenter> self(this);
    // resume had to be taken before this call, which clears progressBar_ and with it the sign that
    // progress was showing.
    present(alert, [self, resume, answer = std::move(answer)](QBAlert* ended, qint64 index) {
        const bool agreed = index != ended->cancelButtonIndex();
        // The answer runs first and may present an alert of its own; progress then stays away, as
        // it does after a refusal. A resumed bar starts at 0 until the next setProgress.
        answer(agreed);
        if (self && agreed && resume && !self->alert_)
            resume();
    });
}

void ZVPeerPresenter::setResolving(bool resolving)
{
    resolving_->setVisible(resolving);
    placeResolvingIndicator();
    updateOwnPort();
}

void ZVPeerPresenter::placeResolvingIndicator()
{
    if (resolving_->isHidden())
        return;
    // The row double-clicked is the current one; it may have gone from the list meanwhile.
    const QRect row = peerList_->visualRect(peerList_->currentIndex());
    if (!row.isValid()) {
        // The spinner takes no room but still counts as resolving, so a later call can place it
        // again.
        resolving_->setGeometry({});
        return;
    }
    constexpr int width = 48;
    constexpr int margin = 2;
    const int height = std::max(row.height() - 2 * margin, 1);
    // For a row with top 40, height 20 and right edge 299, the spinner gets x 249, y 42, width 48
    // and height 16.
    resolving_->setGeometry(row.right() - width - margin, row.top() + margin, width, height);
    resolving_->raise();
}

void ZVPeerPresenter::beep()
{
    QApplication::beep();
}
