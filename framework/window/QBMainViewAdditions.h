#pragma once

class QBBackgroundView;
class QWidget;

// The view installed in a main-view area.
namespace QB {
QWidget* contentView(const QBBackgroundView* area);
// Replaces the installed view when it differs: the new one fills the area;
// the old one is hidden and taken out of the area's layout but stays a Qt
// child of the area (its owner) until it is installed elsewhere.
void setContentView(QBBackgroundView* area, QWidget* view);
} // namespace QB
