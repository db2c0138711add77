#pragma once

#include <QImage>
#include <QPalette>
#include <QSizeF>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

// View and control additions over QWidget, in Qt's y-down coordinates.

namespace QB {
// Raises or lowers the view among its siblings when the host is its parent; any
// other view is left alone.
void bringSubviewToFront(QWidget* host, QWidget* view);
void sendSubviewToBack(QWidget* host, QWidget* view);

void setNeedsDisplay(QWidget* view);
void setNeedsLayout(QWidget* view);
void setNeedsUpdateConstraints(QWidget* view);

// Dark when the window colour is darker than middle grey: Qt 6.4 has no colour-scheme
// hint, and the palette is what the widgets paint with.
bool hasDarkAppearance(const QPalette& palette);
bool hasDarkAppearance(const QWidget* view);
bool applicationHasDarkAppearance();

// Every widget below the view that shows text (a text, title or current-text
// property) takes the size the block answers for it; item views and their insides
// keep theirs. The view itself is not changed.
void updateSubviewsWithFontSizeBlock(QWidget* view, const std::function<double(QWidget* subview)>& fontSize);

// A horizontal shake of ± width / 20 for half a second; the block runs at its end.
void shakeWithDelegate(QWidget* view, std::function<void()> didEnd = {});
// An endless rotation of ± 1.5° every 0.14 s, until stopped.
void startWobbling(QWidget* view);
void stopWobbling(QWidget* view);
bool isWobbling(const QWidget* view);
} // namespace QB

// Transition directions: 0 none, 1 the new view enters from the left, 2 from the
// right, 3 from the top (low y), 4 from the bottom.
enum class QBTransitionDirection { None = 0, FromLeft = 1, FromRight = 2, FromLowY = 3, FromHighY = 4 };

namespace QB {
// Replaces the host's current content view by the view, centred (and sized to the host
// on the axes the view expands along), sliding both over 0.3 s. Immediate without a
// visible host, without an old view or without a direction. The old view is hidden and
// stays the host's child. The handler runs once at the end; the same view again does
// nothing at all.
void makeTransitionToView(QWidget* host, QWidget* view, QBTransitionDirection direction,
                          std::function<void()> completionHandler = {});
QWidget* currentContentView(const QWidget* host);

// The view drawn at that size in points at the current image scale; its size and place
// are restored afterwards.
QImage imageWithSize(QWidget* view, const QSizeF& size);

// The view's menu: the one set here, else a button's own; openMenu pops it up under the view.
QMenu* menu(const QWidget* view);
void setMenu(QWidget* view, QMenu* menu);
void openMenu(QWidget* view);

// Which model field a control edits, and the label that names it (not owned).
QString fieldName(const QWidget* control);
void setFieldName(QWidget* control, const QString& name);
QWidget* fieldLabel(const QWidget* control);
void setFieldLabel(QWidget* control, QWidget* label);
} // namespace QB
