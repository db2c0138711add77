/*
 * Shows a pop-up that filters the library's categories as the user types and hands the picked or
 * newly created one to a handler. Each text change runs search, which fills the match list and the
 * create flag, then resets the model that reads both and animates the table to its new height.
 * Return or a click goes to validate, which calls the handler and ends in cancel; Escape and
 * deactivation go to cancel directly. Once closing has begun, further picks and cancels are
 * ignored while the window fades out.
 */
#include "shell/ZVCategoryChooser.h"

#include "accounts/ZVCategory.h"
#include "controls/QBColorExtensions.h"
#include "controls/QBPainterPathExtensions.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBPredicateValues.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

namespace {

constexpr int CornerRadius = 8;
constexpr qreal BackgroundAlpha = 0.95;
constexpr int AnimationMilliseconds = 150;
constexpr unsigned Folding = QBPredicateValues::CaseInsensitive | QBPredicateValues::DiacriticInsensitive;

// Lists each parent before its children. Depth starts at 0, so levels 0 to MaxDepth are included
// and the recursion ends there. A deleted category is skipped with everything below it.
void appendDepthFirst(const QList<ZVCategory*>& categories, QList<ZVCategory*>& flat, int depth)
{
    if (depth > ZVCategory::MaxDepth)
        return;
    for (ZVCategory* category : categories) {
        if (category->isDeleted())
            continue;
        flat.append(category);
        appendDepthFirst(category->categories(), flat, depth + 1);
    }
}

} // namespace

// The table's rows: the matching categories, then the create row.
class ZVCategoryChooserModel : public QAbstractTableModel {
public:
    explicit ZVCategoryChooserModel(ZVCategoryChooser* chooser) : QAbstractTableModel(chooser), chooser_(chooser) {}

    // The model keeps no copy of the rows, so the chooser must update its list and create flag
    // before this call. The reset also clears the table's selection.
    void reload() { beginResetModel(), endResetModel(); }

    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.isValid())
            return 0;
        return int(chooser_->categories().size()) + (chooser_->canCreateNewCategory() ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QList<ZVCategory*>& categories = chooser_->categories();
        // With three matches, rows 0 to 2 are categories and row 3 is the create row, which exists
        // only when rowCount adds it.
        const bool createRow = index.row() == categories.size();
        if (role == Qt::DisplayRole) {
            if (createRow)
                return ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("CreateCategory")),
                                  {chooser_->searchField()->text().trimmed()});
            return categories.value(index.row()) ? categories.at(index.row())->fullName() : QString();
        }
        if (role == Qt::DecorationRole && !createRow && index.row() < categories.size())
            return categories.at(index.row())->icon();
        return {};
    }

private:
    ZVCategoryChooser* chooser_;
};

void ZVCategoryChooserBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites the pixels with transparency instead of blending, so the area outside
    // the rounded corners stays clear.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor background = QB::libraryColorNamed(QStringLiteral("Background"), this);
    background.setAlphaF(BackgroundAlpha);
    painter.fillPath(QB::bezierPathWithRoundedRect(QRectF(rect()), CornerRadius), background);
}

void ZVCategoryChooserTableRowView::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The table takes no focus, so the style would draw its selection in the inactive colours;
    // both the state and the palette group are switched to active.
    if (isEmphasized()) {
        option->state |= QStyle::State_Active;
        option->palette.setCurrentColorGroup(QPalette::Active);
    }
}

ZVCategoryChooser* ZVCategoryChooser::chooser(QWidget* parent)
{
    auto* chooser = new ZVCategoryChooser(parent);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    return chooser;
}

void ZVCategoryChooser::installAsTransactionsCategoryChooser()
{
    ZVAbstractTransactionsDataSource::setCategoryChooser(
        [](ZVAbstractTransactionsDataSource* dataSource, QWidget* anchor,
           const ZVAbstractTransactionsDataSource::CategorySelectHandler& select) {
            // Without a ZVDatabaseManager no chooser opens and select is not called.
            auto* manager = dynamic_cast<ZVDatabaseManager*>(dataSource->databaseManager());
            if (!manager)
                return;
            QWidget* window = anchor ? anchor->window() : QApplication::activeWindow();
            ZVCategoryChooser* chooser = ZVCategoryChooser::chooser(window);
            chooser->setDatabaseManager(manager);
            chooser->setSelectHandler(select);
            chooser->showCentredOn(window);
        });
}

ZVCategoryChooser::ZVCategoryChooser(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("ZVCategoryChooser"));

    auto* background = new ZVCategoryChooserBackgroundView(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);

    searchField_ = new QLineEdit(background);
    searchField_->setClearButtonEnabled(true);
    searchField_->setPlaceholderText(QBLocalizedString(QStringLiteral("Search")));
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textChanged, this, &ZVCategoryChooser::search);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(8, 0, 8, 0);
    fieldRow->addWidget(searchField_);
    layout->addLayout(fieldRow);

    model_ = new ZVCategoryChooserModel(this);
    tableView_ = new QTableView(background);
    tableView_->setModel(model_);
    tableView_->setItemDelegate(new ZVCategoryChooserTableRowView(tableView_));
    tableView_->horizontalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->verticalHeader()->hide();
    tableView_->setShowGrid(false);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A click must not take the focus, or typing and the key handling in eventFilter would stop
    // working.
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setFixedHeight(1);
    connect(tableView_, &QTableView::clicked, this, [this](const QModelIndex& index) { validate(index.row()); });
    layout->addWidget(tableView_);

    heightAnimation_ = new QVariantAnimation(this);
    heightAnimation_->setDuration(AnimationMilliseconds);
    connect(heightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        tableView_->setFixedHeight(qMax(1, qRound(value.toReal())));
        // Only the bottom corners of the table are rounded.
        const QRectF bounds(QPointF(0, 0), QSizeF(tableView_->width(), tableView_->height()));
        const QPainterPath path = QB::bezierPathWithRoundedRect(
            bounds, QBRectCornerBottomLeft | QBRectCornerBottomRight, QSizeF(CornerRadius, CornerRadius));
        // A mask clips the table itself, whose square corners would otherwise cover the rounded
        // ones of the panel.
        tableView_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        adjustSize();
    });
    resize(360, sizeHint().height());
}

ZVCategoryChooser::~ZVCategoryChooser() = default;

void ZVCategoryChooser::setDatabaseManager(ZVDatabaseManager* manager)
{
    // The same manager keeps the folded entries; another one drops them, and the next search that
    // needs them builds them from its library.
    if (manager == databaseManager_)
        return;
    databaseManager_ = manager;
    entriesBuilt_ = false;
    entries_.clear();
}

void ZVCategoryChooser::showCentredOn(QWidget* window)
{
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        // Half the chooser's size is taken off the centre: on an area 1920 wide starting at 0, the
        // centre is 959, so a chooser 360 wide starts at x 779.
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    searchField_->setFocus();
}

void ZVCategoryChooser::buildSearchEntries()
{
    // Folded once per chooser, so a keystroke costs one containment test per category.
    entriesBuilt_ = true;
    entries_.clear();
    ZVLibrary* library = databaseManager_ ? databaseManager_->library() : nullptr;
    if (!library)
        return;
    QList<ZVCategory*> flat;
    appendDepthFirst(library->categories(), flat, 0);
    entries_.reserve(flat.size());
    for (ZVCategory* category : flat)
        entries_.append({category, QBPredicateValues::fold(category->fullName(), Folding),
                         QBPredicateValues::fold(category->name(), Folding)});
}

void ZVCategoryChooser::search()
{
    const QString text = searchField_->text();
    categories_.clear();
    canCreateNewCategory_ = false;
    // A text of spaces only names nothing: no category is searched or created for it.
    if (!text.trimmed().isEmpty()) {
        if (!entriesBuilt_)
            buildSearchEntries();
        // The match uses the text as typed, outer spaces included, while the name test uses it
        // trimmed, as that is the name a new category would get.
        const QString folded = QBPredicateValues::fold(text, Folding);
        const QString foldedName = QBPredicateValues::fold(text.trimmed(), Folding);
        bool nameTaken = false;
        for (const SearchEntry& entry : entries_) {
            if (entry.foldedFullName.contains(folded))
                categories_.append(entry.category);
            // A category at any level with this exact name blocks the create row. With only Food
            // in the tree, typing foo shows Food and a create row; typing food shows Food alone.
            if (!nameTaken && entry.foldedName == foldedName)
                nameTaken = true;
        }
        canCreateNewCategory_ = !nameTaken;
    }
    model_->reload();
    // Return then picks the first match. A create row standing alone is not selected, so creating
    // takes a Down key or a click.
    if (!categories_.isEmpty())
        tableView_->selectRow(0);
    animateTableHeight();
}

void ZVCategoryChooser::animateTableHeight()
{
    // Three rows of 30 pixels give 90; no rows give 1, the collapsed height the table starts with.
    qreal height = qreal(model_->rowCount({})) * tableView_->verticalHeader()->defaultSectionSize();
    if (std::abs(height) < 0.000001)
        height += 1;
    tableViewHeight_ = height;
    // A running animation is cut short and the new one starts from the height reached, so fast
    // typing causes no jump.
    heightAnimation_->stop();
    heightAnimation_->setStartValue(qreal(tableView_->height()));
    heightAnimation_->setEndValue(height);
    heightAnimation_->start();
}

int ZVCategoryChooser::selectedRow() const
{
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ZVCategoryChooser::validate(int clickedRow)
{
    if (closing_)
        return;
    // A click names its row; Return passes the default -1 and falls back to the selection. With
    // neither, the chooser stays open.
    const int row = clickedRow >= 0 ? clickedRow : selectedRow();
    if (row < 0)
        return;
    if (selectHandler_) {
        ZVCategory* chosen = nullptr;
        // With three matches, row 2 picks the last and row 3 creates. When creation finds no
        // library, chosen stays null and the handler still gets it.
        if (row < categories_.size())
            chosen = categories_.at(row);
        else if (row == categories_.size() && canCreateNewCategory_)
            chosen = createCategoryNamed(searchField_->text().trimmed());
        // Taken before the call: the handler runs at most once.
        const SelectHandler handler = std::exchange(selectHandler_, {});
        handler(chosen);
    }
    // If the handler caused a deactivation, cancel has already run and this call returns at once.
    cancel();
}

ZVCategory* ZVCategoryChooser::createCategoryNamed(const QString& name)
{
    ZVLibrary* library = databaseManager_ ? databaseManager_->library() : nullptr;
    if (!library)
        return nullptr;
    // The category gets its name before it joins the library, so the library receives it already
    // named.
    auto* category = QBDatabaseObject::create<ZVCategory>(databaseManager_);
    category->setName(name);
    library->addCategories({category});
    return category;
}

void ZVCategoryChooser::cancel()
{
    if (closing_)
        return;
    // Set first, so that a key press or a deactivation during the fade can't start a second one.
    closing_ = true;
    selectHandler_ = {};
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(AnimationMilliseconds);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    // The real close waits for the fade; a window made by chooser() is deleted then.
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
    fade->start();
}

bool ZVCategoryChooser::eventFilter(QObject* watched, QEvent* event)
{
    // The focus stays in the field, so its key presses are caught here; returning true keeps them
    // from the line edit.
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            cancel();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            validate();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // The table moves its selection; the caret stays where it is.
            QKeyEvent copy(key->type(), key->key(), key->modifiers() & ~Qt::KeypadModifier);
            QApplication::sendEvent(tableView_, &copy);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ZVCategoryChooser::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        cancel();
    return QWidget::event(event);
}
