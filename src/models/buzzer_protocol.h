#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "models/buzzer.h"

// Message types a buzzer sends (first byte of its datagram).
enum class BuzzerMessageType : std::uint8_t {
    broadcast = 100,     // keep-alive with MAC and battery
    buttonPressed = 101, // the button was pressed
    showVoltage = 102,   // buzzer-defined; only refreshes the sender
};

namespace BuzzerMessageTypes {
std::optional<BuzzerMessageType> fromByte(std::uint8_t byte);
}

// Commands the host sends (one byte; `color` carries three more).
enum class BuzzerCommand : std::uint8_t {
    ready = 50,
    reset = 51,
    win = 52,
    lose = 53,
    first = 54,
    last = 55,
    color = 56,
};

// What an incoming datagram says. Short datagrams simply lack the optional fields.
struct BuzzerDatagram {
    std::optional<BuzzerMessageType> type;
    std::optional<QString> macAddress; // "0A:1B:2C:3D:4E:5F"; absent when missing or all zero
    std::optional<int> battery;        // only from a broadcast of 8+ bytes, only 0..100
};

// Reads a datagram; nothing for an empty one.
std::optional<BuzzerDatagram> parseBuzzerDatagram(const QByteArray& bytes);
std::optional<QString> readMacAddress(const QByteArray& bytes);

// The bytes of a command; `rgb` is used only by `color`.
QByteArray buzzerCommandBytes(BuzzerCommand command, LedRgb rgb = {});
