#pragma once

#include <QColor>
#include <QPalette>

// A colour as a form gives it: a fixed colour, or one of the desktop theme's colours,
// which is looked up where it is used and so follows a light or a dark theme.
class TColor {
public:
    constexpr TColor(QRgb rgb) : fRgb(rgb) {}
    static constexpr TColor system(QPalette::ColorRole role) { return TColor(role); }

    constexpr bool isSystem() const { return fSystem; }
    // The colour itself, a system colour taken from `palette`.
    QColor resolve(const QPalette& palette) const
    {
        return fSystem ? palette.color(fRole) : QColor::fromRgba(fRgb);
    }
    constexpr bool operator==(const TColor&) const = default;

private:
    constexpr explicit TColor(QPalette::ColorRole role) : fSystem(true), fRole(role) {}

    bool fSystem = false;
    QPalette::ColorRole fRole = QPalette::NoRole;
    QRgb fRgb = 0;
};

// The background of entry fields.
inline constexpr TColor clWindow = TColor::system(QPalette::Base);
// The background of windows and buttons.
inline constexpr TColor clBtnFace = TColor::system(QPalette::Window);
