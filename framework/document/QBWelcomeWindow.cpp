/*
 * Builds the frameless welcome window and turns its buttons into calls on the application
 * delegate. The window draws no background itself: the content view paints the rounded shape, lets
 * the user drag the window and shows two of its controls only under the pointer. The constructor
 * creates the buttons, then the layouts, then fills in texts and saved state, and finally follows
 * the document controller's recent list. Addresses for the tutorial, support and changelog pages
 * come from localized strings, where a missing entry means there is nothing to open.
 */
#include "document/QBWelcomeWindow.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBViewExtensions.h"
#include "document/QBAppDelegate.h"
#include "document/QBDocumentController.h"
#include "document/QBRecentDocumentsView.h"
#include "document/QBWorkspace.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBApplicationInfo.h"

#include <QCheckBox>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QBWelcomeWindowCloseButton::QBWelcomeWindowCloseButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setFixedSize(16, 16);
    setIconSize(QSize(14, 14));
    setCursor(Qt::ArrowCursor);
    // Keeps a click or the Tab key from moving the keyboard focus here.
    setFocusPolicy(Qt::NoFocus);
    showImage(QStringLiteral("Close"));
}

void QBWelcomeWindowCloseButton::showImage(const QString& name)
{
    const QImage image = QB::libraryImageNamed(name);
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    // A flat button without an icon would be invisible, so a sign stands in for a missing image.
    if (image.isNull())
        setText(QStringLiteral("×"));
}

void QBWelcomeWindowCloseButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    showImage(QStringLiteral("CloseOver"));
    QPushButton::enterEvent(event);
}

void QBWelcomeWindowCloseButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    showImage(QStringLiteral("Close"));
    QPushButton::leaveEvent(event);
}

QBWelcomeWindowContentView::QBWelcomeWindowContentView(QWidget* parent)
    : QWidget(parent)
    , closeButton_(new QBWelcomeWindowCloseButton(this))
    , showAtLaunchButton_(new QCheckBox(QBFrameworkLocalizedString(QStringLiteral("ShowWelcomeAtLaunch")), this))
{
    setAttribute(Qt::WA_Hover);
    // With tracking on, moves arrive even when no button is held; mouseMoveEvent() relies on them
    // to end a drag, as there is no release handler.
    setMouseTracking(true);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    showAtLaunchButton_->setObjectName(QStringLiteral("showAtLaunchButton"));
}

QColor QBWelcomeWindowContentView::backgroundColor() const
{
    return QB::hasDarkAppearance(this) ? QColor::fromRgbF(0.2f, 0.2f, 0.2f) : QColor(Qt::white);
}

void QBWelcomeWindowContentView::updateAppearance()
{
    // A repaint is enough, because paintEvent() asks backgroundColor() for the current color each
    // time.
    update();
}

void QBWelcomeWindowContentView::updateButtonsForPointer()
{
    // Reads the cursor position directly, since the window can appear without an enter or leave
    // event to tell where the pointer is.
    setButtonsVisible(rect().contains(mapFromGlobal(QCursor::pos())));
}

void QBWelcomeWindowContentView::setButtonsVisible(bool visible)
{
    closeButton_->setVisible(visible);
    showAtLaunchButton_->setVisible(visible);
}

void QBWelcomeWindowContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The area outside the rounded path is left unpainted, and the window's translucent background
    // lets the corners show through.
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, backgroundColor());
}

void QBWelcomeWindowContentView::enterEvent(QEnterEvent* event)
{
    // Moving on to a child widget sends no leave event to this view, so the buttons stay while the
    // pointer is over them.
    setButtonsVisible(true);
    QWidget::enterEvent(event);
}

void QBWelcomeWindowContentView::leaveEvent(QEvent* event)
{
    setButtonsVisible(false);
    QWidget::leaveEvent(event);
}

void QBWelcomeWindowContentView::changeEvent(QEvent* event)
{
    // A switch between light and dark reaches the widget as one of these changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateAppearance();
    QWidget::changeEvent(event);
}

void QBWelcomeWindowContentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging_ = true;
    // Remembers where in the window it was grabbed. Pressing at (500, 300) with the window at
    // (400, 250) gives (100, 50); moving to (520, 310) then puts the window at (420, 260).
    dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void QBWelcomeWindowContentView::mouseMoveEvent(QMouseEvent* event)
{
    // Also clears a drag whose button was released earlier, so that a later press elsewhere cannot
    // resume it.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        return QWidget::mouseMoveEvent(event);
    }
    window()->move(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
}

// The delegate must not be null: it is used here for the defaults and the document controller, and
// later by the button actions.
QBWelcomeWindow::QBWelcomeWindow(QBAppDelegate* delegate)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , delegate_(delegate)
    , contentView_(new QBWelcomeWindowContentView(this))
    , welcomeLabel_(new QLabel(contentView_))
    , versionLabel_(new QLabel(contentView_))
    , buttonsView_(new QWidget(contentView_))
    , recentDocumentsView_(new QBRecentDocumentsView(contentView_))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QBApplicationInfo::displayName());
    resize(720, 440);

    welcomeLabel_->setTextFormat(Qt::PlainText);
    versionLabel_->setTextFormat(Qt::PlainText);
    QFont large = welcomeLabel_->font();
    large.setPointSizeF(large.pointSizeF() * 1.8);
    welcomeLabel_->setFont(large);
    welcomeLabel_->setAlignment(Qt::AlignHCenter);
    versionLabel_->setAlignment(Qt::AlignHCenter);
    versionLabel_->setForegroundRole(QPalette::PlaceholderText);

    // The order of these calls is the order in the column, since updateButtons() walks the
    // children as they were created.
    addButton(QStringLiteral("WelcomeNewDocument"), &QBWelcomeWindow::newDocument);
    addButton(QStringLiteral("WelcomeOpenRecent"), &QBWelcomeWindow::open);
    addButton(QStringLiteral("WelcomeHelp"), &QBWelcomeWindow::showHelp);
    showVideoTutorialButton_ = addButton(QStringLiteral("WelcomeVideoTutorial"), &QBWelcomeWindow::showVideoTutorial);
    addButton(QStringLiteral("WelcomeSupport"), &QBWelcomeWindow::showSupportPage);
    addButton(QStringLiteral("WelcomeChangelog"), &QBWelcomeWindow::showChangelog);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(24, 32, 24, 24);
    left->addWidget(welcomeLabel_);
    left->addWidget(versionLabel_);
    left->addSpacing(24);
    left->addWidget(buttonsView_);
    left->addStretch(1);
    left->addWidget(contentView_->showAtLaunchButton());
    auto* columns = new QHBoxLayout(contentView_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addLayout(left, 3);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 24, 16, 24);
    right->addWidget(recentDocumentsView_);
    columns->addLayout(right, 2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(contentView_);
    // The close button belongs to no layout and floats in the corner; raising it puts it above the
    // siblings created after it.
    contentView_->closeButton()->move(8, 8);
    contentView_->closeButton()->raise();

    QBUserDefaults* defaults = delegate_->userDefaults();
    QCheckBox* showAtLaunch = contentView_->showAtLaunchButton();
    // Set before the signal is connected, so that loading the saved value does not write it back.
    showAtLaunch->setChecked(defaults->boolForKey(QBAppDelegate::QBShowWelcomeWindow));
    connect(showAtLaunch, &QCheckBox::toggled, this,
            [defaults](bool on) { defaults->setBool(on, QBAppDelegate::QBShowWelcomeWindow); });
    connect(contentView_->closeButton(), &QPushButton::clicked, this, [this] { delegate_->closeWelcomeWindow(); });

    welcomeLabel_->setText(QB::formatWithValue(QBFrameworkLocalizedString(QStringLiteral("Welcome")), QBApplicationInfo::displayName()));
    versionLabel_->setText(QB::formatWithValue(QBFrameworkLocalizedString(QStringLiteral("Version")), QBApplicationInfo::version()));
    const QString video = QBLocalizedString(QStringLiteral("macOSVideoTutorialURL"));
    // A lookup that returns its own key counts as untranslated. The button has to be hidden before
    // updateButtons() runs, or it would keep its place in the column.
    showVideoTutorialButton_->setHidden(video.isEmpty() || video == QStringLiteral("macOSVideoTutorialURL"));
    updateButtons();
    recentDocumentsView_->setDoubleAction([this](QBRecentDocumentsView*) { open(); });
    // Fills the list once; the connection below covers later changes.
    reloadRecentDocuments();
    connect(delegate_->documentController(), &QBDocumentController::recentDocumentsChanged, this,
            &QBWelcomeWindow::reloadRecentDocuments);
}

QBWelcomeWindow::~QBWelcomeWindow() = default;

QPushButton* QBWelcomeWindow::addButton(const QString& titleKey, void (QBWelcomeWindow::*action)())
{
    auto* button = new QPushButton(QBFrameworkLocalizedString(titleKey), buttonsView_);
    button->setObjectName(titleKey);
    button->setFlat(true);
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

void QBWelcomeWindow::updateButtons()
{
    // A widget can hold only one layout, so the old one has to go first. Deleting it leaves the
    // buttons alone, and on the first call there is none to delete.
    delete buttonsView_->layout();
    auto* column = new QVBoxLayout(buttonsView_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    int visible = 0;
    for (QObject* child : buttonsView_->children()) {
        // The children include the new layout itself, which is not a widget and is skipped.
        auto* button = qobject_cast<QWidget*>(child);
        if (!button)
            continue;
        // Hidden buttons get the height as well, ready for when they are shown. The test below
        // uses isHidden() rather than isVisible(), which would be false for every button until the
        // window is on screen.
        button->setFixedHeight(buttonHeight);
        // A hidden button stays out of the column; its place is taken by the next one.
        if (button->isHidden())
            continue;
        // The button is already a child of buttonsView_, so adding it does not disturb the list
        // being walked.
        column->addWidget(button);
        ++visible;
    }
    // Six buttons take 180 points; with the tutorial hidden, five take 150.
    buttonsView_->setFixedHeight(buttonHeight * visible);
    // Places the buttons now instead of at the next layout event.
    column->activate();
}

void QBWelcomeWindow::reloadRecentDocuments()
{
    recentDocumentsView_->setDocumentURLs(delegate_->documentController()->recentDocumentURLs());
}

void QBWelcomeWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    contentView_->updateButtonsForPointer();
}

void QBWelcomeWindow::open()
{
    const int row = recentDocumentsView_->selectedRow();
    // A negative row means nothing is selected, and the button then does nothing.
    if (row < 0)
        return;
    const QUrl url = recentDocumentsView_->documentURLAtRow(row);
    // Opening may close this window (a document appeared): keep to locals from here.
    QBAppDelegate* delegate = delegate_;
    delegate->openDocument(url);
}

void QBWelcomeWindow::newDocument()
{
    // Held in a local as in open(), because showing the new document may close this window before
    // an error is presented.
    QBAppDelegate* delegate = delegate_;
    QBError error;
    if (!delegate->documentController()->openUntitledDocumentAndDisplay(true, &error))
        delegate->presentError(error);
}

void QBWelcomeWindow::showHelp()
{
    delegate_->showHelpAtAnchor(QString());
}

void QBWelcomeWindow::openApplicationAddress(const QString& key)
{
    const QString text = QBLocalizedString(key);
    // The same test as for the tutorial button in the constructor: an empty or untranslated entry
    // opens nothing.
    if (text.isEmpty() || text == key)
        return;
    // Strict parsing turns a malformed address into an invalid URL instead of trying to repair it.
    QB::openURL(QUrl(text, QUrl::StrictMode));
}

void QBWelcomeWindow::showVideoTutorial()
{
    // Has to be the key the constructor checks when it decides whether to hide this button.
    openApplicationAddress(QStringLiteral("macOSVideoTutorialURL"));
}

void QBWelcomeWindow::showSupportPage()
{
    openApplicationAddress(QStringLiteral("SupportURL"));
}

void QBWelcomeWindow::showChangelog()
{
    openApplicationAddress(QStringLiteral("ChangelogURL"));
}
