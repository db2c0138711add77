#pragma once

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

class QAction;
class QDialog;
class QWidget;

// Window helpers, in Qt's top-left coordinates. The insets and the saved toolbar
// state are kept on the window and live as long as it does.

// The modal responses of a run ended by stopModal or abortModal.
inline constexpr int QBModalResponseStop = -1000;
inline constexpr int QBModalResponseAbort = -1001;

namespace QB {
QMarginsF contentInsets(const QWidget* window);
void setContentInsets(QWidget* window, const QMarginsF& insets);

// The content area (a main window's central widget, else the whole window) shrunk by
// the insets: the origin moves by (left, top).
QRectF contentFrame(const QWidget* window);

// True when the frame is not entirely inside the smallest rectangle that holds the
// point (0, 0) and every screen's available area (screens reporting none are skipped).
bool isOutsideScreen(const QRectF& frame, const QList<QRectF>& screenFrames);
bool isOutsideScreen(const QWidget* window);

// An action's automatic validation flag (true unless set): the window's validation
// pass leaves alone the actions that have it off.
bool autovalidates(const QAction* action);
void setAutovalidates(QAction* action, bool autovalidates);

// Disabling saves every toolbar action's enabled and automatic-validation state and
// switches both off; enabling restores what was saved. Asking for the current state
// does nothing, so a second disable never overwrites the saved values.
bool isToolbarEnabled(const QWidget* window);
void setToolbarEnabled(QWidget* window, bool enabled);

QPointF convertPointToScreen(const QWidget* window, const QPointF& point);
QPointF convertPointFromScreen(const QWidget* window, const QPointF& point);

// Commits the edit in progress in a line edit or spin box that has the window's focus
// and lies inside the view (or is it), so the control takes the typed value.
void endCurrentEditingInView(QWidget* window, QWidget* view);

// Centres the dialog, brings it to the front and runs it modally; answers its result,
// QBModalResponseStop or QBModalResponseAbort.
int runModal(QDialog* dialog);
void stopModal(QDialog* dialog);
void abortModal(QDialog* dialog);
} // namespace QB
