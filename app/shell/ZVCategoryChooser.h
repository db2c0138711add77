#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTableView;
class QVariantAnimation;
class ZVCategory;
class ZVCategoryChooserModel;
class ZVDatabaseManager;

// The window's content: a rounded panel in the "Background" colour, nearly opaque.
class ZVCategoryChooserBackgroundView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Paints every row as in a focused table: the selection keeps its emphasized look
// although the focus stays in the search field.
class ZVCategoryChooserTableRowView : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static bool isEmphasized() { return true; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A small pop-up window for picking a category by typing: the categories whose full
// name contains the text (ignoring case and accents), in tree order, and a last row
// creating a top-level category of that name when none is named so. Return picks,
// Escape or losing the focus closes; Up and Down move in the table while the caret
// stays in the search field. The select handler runs at most once.
class ZVCategoryChooser : public QWidget {
    Q_OBJECT
public:
    using SelectHandler = std::function<void(ZVCategory* category)>;

    // Deletes itself when closed.
    static ZVCategoryChooser* chooser(QWidget* parent = nullptr);
    // Makes the transaction list and editor pick categories with a chooser
    // centred on the screen of the window they are in.
    static void installAsTransactionsCategoryChooser();

    explicit ZVCategoryChooser(QWidget* parent = nullptr);
    ~ZVCategoryChooser() override;

    ZVDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(ZVDatabaseManager* manager);
    const SelectHandler& selectHandler() const { return selectHandler_; }
    void setSelectHandler(SelectHandler handler) { selectHandler_ = std::move(handler); }

    // The matching categories shown; empty when the search text is empty.
    const QList<ZVCategory*>& categories() const { return categories_; }
    bool canCreateNewCategory() const { return canCreateNewCategory_; }
    QLineEdit* searchField() const { return searchField_; }
    QTableView* tableView() const { return tableView_; }
    // The height the table is animated to.
    qreal tableViewHeight() const { return tableViewHeight_; }

    // Centres the chooser on the screen of the given window and makes it the key window.
    void showCentredOn(QWidget* window);

    void search();
    void cancel();
    // Validates the table's selected row; `clickedRow` stands for a click in the table.
    void validate(int clickedRow = -1);

    static bool canBecomeMainWindow() { return false; }
    static bool canBecomeKeyWindow() { return true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct SearchEntry {
        ZVCategory* category;
        QString foldedFullName;
        QString foldedName;
    };
    void buildSearchEntries();
    void animateTableHeight();
    ZVCategory* createCategoryNamed(const QString& name);
    int selectedRow() const;

    ZVDatabaseManager* databaseManager_ = nullptr;
    SelectHandler selectHandler_;
    QList<ZVCategory*> categories_;
    bool canCreateNewCategory_ = false;
    bool closing_ = false;
    bool entriesBuilt_ = false;
    QList<SearchEntry> entries_;
    QLineEdit* searchField_ = nullptr;
    QTableView* tableView_ = nullptr;
    ZVCategoryChooserModel* model_ = nullptr;
    QVariantAnimation* heightAnimation_ = nullptr;
    qreal tableViewHeight_ = 1;
};
