/*
 * Turns team colours into LED bytes, supplies the default name and colour for the next buzzer, and
 * builds and prints Buzzer values.
 */
#include "models/buzzer.h"

LedRgb ledRgbForColor(ArgbColor color) {
    // Linear scan of the tuned entries; only an exact ARGB match returns the tuned bytes.
    for (const auto& entry : kLedColorOverrides) {
        if (entry.color == color)
            return entry.rgb;
    }
    // Any other colour drops its alpha: 0xFF123456 gives red 0x12, green 0x34, blue 0x56.
    return LedRgb{static_cast<std::uint8_t>((color >> 16) & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
                  static_cast<std::uint8_t>(color & 0xFF)};
}

// registered counts the existing buzzers, so the first one gets "Team 1".
QString defaultTeamName(int registered) { return QStringLiteral("Team ") + QString::number(registered + 1); }

ArgbColor defaultTeamColor(int registered) {
    // Wraps modulo the palette size: with 10 colours, registered 10 takes the first colour again.
    return kTeamPalette[static_cast<std::size_t>(registered) % kTeamPalette.size()];
}

Buzzer::Buzzer(ArgbColor color, QString name, std::optional<QString> ipAddress, std::optional<QString> macAddress,
               QDateTime now)
    : ipAddress(std::move(ipAddress))
    , macAddress(std::move(macAddress))
    , name(std::move(name))
    , color(color)
    , lastSeen(std::move(now)) {}

QString Buzzer::toString() const {
    // Missing addresses print as "null".
    return QStringLiteral("Buzzer(") + name + QStringLiteral(", ip=") + ipAddress.value_or(QStringLiteral("null"))
           + QStringLiteral(", mac=") + macAddress.value_or(QStringLiteral("null")) + QStringLiteral(", pts=")
           + QString::number(points) + QLatin1Char(')');
}
