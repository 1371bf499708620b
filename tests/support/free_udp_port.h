#pragma once

#include <QHostAddress>
#include <QUdpSocket>

// A UDP port that nothing on this machine uses right now, for tests that run the real link
// on loopback side by side.
inline quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}
