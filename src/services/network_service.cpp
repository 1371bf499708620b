/*
 * Checks whether the device's current Wi-Fi is the buzzer network given at construction. It awaits
 * the network name and then the IP from WifiInfo and logs both. On a match it returns a
 * NetworkStatus carrying the IP; otherwise the status holds a German message naming the network to
 * join. An exception from WifiInfo becomes a failed status instead of propagating.
 */
#include "services/network_service.h"

#include <QDebug>

#include "platform/wifi_info.h"

NetworkService::NetworkService(WifiInfo& wifi, QString expectedNetwork)
    : _wifi(wifi), _expectedNetwork(std::move(expectedNetwork)) {}

QCoro::Task<NetworkStatus> NetworkService::checkBuzzerNetwork() {
    const QString quoted = QLatin1Char('"') + _expectedNetwork + QLatin1Char('"');
    try {
        const std::optional<QString> name = co_await _wifi.getWifiName();
        const std::optional<QString> ip = co_await _wifi.getWifiIP();
        qInfo().noquote() << QStringLiteral("[NetworkService] SSID: ") + name.value_or(QStringLiteral("null"))
                                 + QStringLiteral(", IP: ") + ip.value_or(QStringLiteral("null"));
        // Either value missing counts as no Wi-Fi, even when the other one is known.
        if (!name || !ip)
            co_return NetworkStatus{false, std::nullopt,
                                    QStringLiteral("Kein WLAN erkannt. Bitte mit ") + quoted + QStringLiteral(" verbinden.")};
        QString cleaned = *name;
        // Quotes are removed before comparing, so a name reported as "\"Net\"" still matches an
        // expected Net.
        cleaned.remove(QLatin1Char('"'));
        if (cleaned == _expectedNetwork)
            co_return NetworkStatus{true, *ip, std::nullopt};
        co_return NetworkStatus{false, std::nullopt,
                                QStringLiteral("Verbunden mit \"") + cleaned + QStringLiteral("\". Bitte mit ") + quoted
                                    + QStringLiteral(" verbinden.")};
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        qInfo().noquote() << QStringLiteral("[NetworkService] Error: ") + error;
        co_return NetworkStatus{false, std::nullopt, QStringLiteral("Netzwerkfehler: ") + error};
    }
}
