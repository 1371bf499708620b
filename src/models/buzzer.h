#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QDateTime>
#include <QString>

using ArgbColor = std::uint32_t;

struct LedRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const LedRgb&, const LedRgb&) = default;
};

// The ten team colours, in the order new buzzers take them and the colour picker shows them.
inline constexpr std::array<ArgbColor, 10> kTeamPalette = {
    0xFF2196F3, // blue
    0xFF4CAF50, // green
    0xFF00BCD4, // cyan
    0xFFF44336, // red
    0xFF9C27B0, // purple
    0xFFE91E8C, // pink
    0xFFFFEB3B, // yellow
    0xFF76FF03, // light green
    0xFFFF7043, // light orange
    0xFFFF5722, // orange
};

// The buzzer LEDs show screen colours poorly; the palette colours get hand-tuned LED values.
struct LedColorOverride {
    ArgbColor color;
    LedRgb rgb;
};
inline constexpr std::array<LedColorOverride, 10> kLedColorOverrides = {{
    {0xFF2196F3, {0, 0, 255}},
    {0xFF4CAF50, {0, 255, 0}},
    {0xFF00BCD4, {0, 255, 200}},
    {0xFFF44336, {255, 0, 0}},
    {0xFF9C27B0, {128, 0, 255}},
    {0xFFE91E8C, {255, 0, 150}},
    {0xFFFFEB3B, {255, 200, 0}},
    {0xFF76FF03, {100, 255, 0}},
    {0xFFFF7043, {255, 80, 20}},
    {0xFFFF5722, {255, 50, 0}},
}};

// The LED bytes for a team colour: the tuned value for palette colours, otherwise the
// colour's own red, green and blue.
LedRgb ledRgbForColor(ArgbColor color);

// Naming and colouring rule for the next buzzer when `registered` buzzers exist already.
QString defaultTeamName(int registered);
ArgbColor defaultTeamColor(int registered);

// One connected buzzer, which is also one team. Shared by reference between the link
// service, the game engine and the screens.
struct Buzzer {
    Buzzer(ArgbColor color, QString name, std::optional<QString> ipAddress, std::optional<QString> macAddress,
           QDateTime now);

    std::optional<QString> ipAddress;
    std::optional<QString> macAddress;
    QString name;
    ArgbColor color;
    int points = 0;
    bool locked = false;
    QDateTime lastSeen;
    std::optional<int> battery;

    QString toString() const;
};
