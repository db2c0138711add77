#pragma once

#include <QColor>

// A two-colour gradient value, stops at 0 and 1; either colour may be none.
class QBGradient {
public:
    QBGradient() = default;
    QBGradient(const QColor& startColor, const QColor& endColor) : startColor_(startColor), endColor_(endColor) {}

    // From a colour (none: white): a dark colour (brightness below 0.3) runs from itself
    // lightened by 0.1 to itself, any other from itself to itself darkened by 0.1.
    static QBGradient gradientWithColor(const QColor& color);
    static QBGradient transparentGradient() { return {}; }

    const QColor& startColor() const { return startColor_; }
    void setStartColor(const QColor& color) { startColor_ = color; }
    const QColor& endColor() const { return endColor_; }
    void setEndColor(const QColor& color) { endColor_ = color; }

    bool operator==(const QBGradient& other) const = default;

private:
    QColor startColor_;
    QColor endColor_;
};
