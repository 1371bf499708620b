// NetworkManager over D-Bus: the active Wi-Fi device's access point name and its IPv4 address.
#include <QtGlobal>
#if defined(Q_OS_LINUX)

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>

#include <qcoro/qcorodbuspendingcall.h>

#include "platform/wifi_info.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
constexpr uint kDeviceTypeWifi = 2;
// Each D-Bus call waits at most this long. A lookup makes several calls in a row, so a whole
// answer can take a multiple of it.
constexpr int kCallTimeoutMs = 1500;

// Reads one property through the standard Properties.Get call on the system bus and unwraps the
// D-Bus variant the value comes in. An error reply, a timeout or an empty reply gives an invalid
// QVariant, which the callers' conversions turn into empty paths, zero or empty bytes, and so into
// "no answer".
QCoro::Task<QVariant> getProperty(const QString& path, const QString& interface, const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << interface << name;
    const QDBusMessage reply =
        co_await QDBusConnection::systemBus().asyncCall(message, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return QVariant();
    co_return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

// Gives an empty path when the value holds no object path, for example the invalid QVariant of a
// failed read.
QString objectPath(const QVariant& value) { return qvariant_cast<QDBusObjectPath>(value).path(); }

class NetworkManagerWifiInfo final : public WifiInfo {
public:
    QCoro::Task<std::optional<QString>> getWifiName() override {
        // The device is looked up again on every call, so the answer follows the connection as it
        // is now and nothing is cached between calls.
        const QString device = co_await _wifiDevice();
        if (device.isEmpty())
            co_return std::nullopt;
        const QString ap = objectPath(co_await getProperty(
            device, QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"), QStringLiteral("ActiveAccessPoint")));
        // Besides an empty path from a failed read, "/" is treated as "no access point".
        if (ap.isEmpty() || ap == QLatin1String("/"))
            co_return std::nullopt;
        // The network name arrives as raw bytes, not text, and is decoded as UTF-8. An empty name
        // counts as no answer.
        const QByteArray ssid =
            (co_await getProperty(ap, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid")))
                .toByteArray();
        if (ssid.isEmpty())
            co_return std::nullopt;
        co_return QString::fromUtf8(ssid);
    }

    QCoro::Task<std::optional<QString>> getWifiIP() override {
        const QString device = co_await _wifiDevice();
        if (device.isEmpty())
            co_return std::nullopt;
        const QString config = objectPath(co_await getProperty(
            device, QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("Ip4Config")));
        if (config.isEmpty() || config == QLatin1String("/"))
            co_return std::nullopt;
        const QVariant data = co_await getProperty(config, QStringLiteral("org.freedesktop.NetworkManager.IP4Config"),
                                                   QStringLiteral("AddressData"));
        // AddressData arrives still marshalled as a D-Bus array of dictionaries. Anything else,
        // such as the invalid value of a failed read, gives no answer.
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(data);
        if (arg.currentType() != QDBusArgument::ArrayType)
            co_return std::nullopt;
        QList<QVariantMap> addresses;
        arg >> addresses;
        // Returns the "address" text of the first entry that has one, so with several addresses on
        // the device only the first listed one is reported.
        for (const QVariantMap& entry : addresses) {
            const QString address = entry.value(QStringLiteral("address")).toString();
            if (!address.isEmpty())
                co_return address;
        }
        co_return std::nullopt;
    }

private:
    // The first Wi-Fi device that is connected to an access point, or empty.
    QCoro::Task<QString> _wifiDevice() {
        // Without a connection to the system bus no call could succeed, so it answers "none" at
        // once instead of waiting for call timeouts.
        if (!QDBusConnection::systemBus().isConnected())
            co_return QString();
        QDBusMessage message = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                              QStringLiteral("org.freedesktop.NetworkManager"),
                                                              QStringLiteral("GetDevices"));
        const QDBusMessage reply = co_await QDBusConnection::systemBus().asyncCall(message, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            co_return QString();
        QList<QDBusObjectPath> devices;
        // GetDevices answers with a single argument holding an array of device object paths.
        reply.arguments().first().value<QDBusArgument>() >> devices;
        for (const QDBusObjectPath& device : devices) {
            // Each device costs one call for its type and, for Wi-Fi devices, a second for its
            // access point. The first Wi-Fi device with an active access point wins, so with two
            // connected adapters the order GetDevices lists them decides.
            const QVariant type = co_await getProperty(device.path(), QStringLiteral("org.freedesktop.NetworkManager.Device"),
                                                       QStringLiteral("DeviceType"));
            if (type.toUInt() != kDeviceTypeWifi)
                continue;
            const QString ap = objectPath(co_await getProperty(device.path(),
                                                               QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
                                                               QStringLiteral("ActiveAccessPoint")));
            if (!ap.isEmpty() && ap != QLatin1String("/"))
                co_return device.path();
        }
        co_return QString();
    }
};

} // namespace

std::unique_ptr<WifiInfo> createNetworkManagerWifiInfo() { return std::make_unique<NetworkManagerWifiInfo>(); }

#endif
