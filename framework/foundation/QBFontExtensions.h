#pragma once

#include <QFont>

namespace QB {
// The same font at another point size.
QFont fontWithSize(const QFont& font, double pointSize);
// The same font, delta points smaller or bigger.
QFont smallerFont(const QFont& font, double delta);
QFont biggerFont(const QFont& font, double delta);
} // namespace QB
