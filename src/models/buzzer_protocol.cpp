/*
 * Decodes buzzer datagrams laid out as one type byte, six MAC bytes and an optional battery byte,
 * and encodes host commands as bytes.
 */
#include "models/buzzer_protocol.h"

namespace BuzzerMessageTypes {
std::optional<BuzzerMessageType> fromByte(std::uint8_t byte) {
    // Only the three known types map; any other byte leaves type empty while the rest of the
    // datagram is still read.
    for (BuzzerMessageType type :
         {BuzzerMessageType::broadcast, BuzzerMessageType::buttonPressed, BuzzerMessageType::showVoltage}) {
        if (static_cast<std::uint8_t>(type) == byte)
            return type;
    }
    return std::nullopt;
}
} // namespace BuzzerMessageTypes

std::optional<QString> readMacAddress(const QByteArray& bytes) {
    // Needs the type byte plus six MAC bytes; a datagram of six bytes or fewer has no MAC.
    if (bytes.size() < 7)
        return std::nullopt;
    const QByteArray mac = bytes.mid(1, 6);
    // Six zero bytes count as no MAC at all.
    if (mac.count('\0') == 6)
        return std::nullopt;
    // Example: bytes 0a 1b 2c 3d 4e 5f become "0A:1B:2C:3D:4E:5F".
    return QString::fromLatin1(mac.toHex(':').toUpper());
}

std::optional<BuzzerDatagram> parseBuzzerDatagram(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    BuzzerDatagram datagram;
    datagram.type = BuzzerMessageTypes::fromByte(static_cast<std::uint8_t>(bytes.at(0)));
    datagram.macAddress = readMacAddress(bytes);
    // The battery is byte 7 and only read from broadcasts; a value above 100 is dropped, not
    // clamped.
    if (datagram.type == BuzzerMessageType::broadcast && bytes.size() >= 8) {
        const int level = static_cast<std::uint8_t>(bytes.at(7));
        if (level <= 100)
            datagram.battery = level;
    }
    return datagram;
}

QByteArray buzzerCommandBytes(BuzzerCommand command, LedRgb rgb) {
    // The command value is the first byte; color appends red, green and blue, four bytes in all.
    QByteArray bytes(1, static_cast<char>(command));
    if (command == BuzzerCommand::color) {
        bytes.append(static_cast<char>(rgb.red));
        bytes.append(static_cast<char>(rgb.green));
        bytes.append(static_cast<char>(rgb.blue));
    }
    return bytes;
}
