#include <QtTest>

#include "platform/wifi_info.h"
#include "services/network_service.h"
#include "task_helpers.h"

namespace {
class ThrowingWifiInfo final : public WifiInfo {
public:
    // Throws before its first suspension point, so the error should be raised inside the task and
    // reach the service when it awaits the result.
    QCoro::Task<std::optional<QString>> getWifiName() override {
        throw std::runtime_error("D-Bus nicht erreichbar");
        // This co_return makes the function a coroutine; without it the throw would happen at the
        // call instead of inside the task.
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> getWifiIP() override { co_return std::nullopt; }
};
} // namespace

class TestNetworkService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.info=false")); }
    void check_data();
    void check();
    void errorsBecomeNotConnected();
    void systemQueryNeverCrashes();
};

void TestNetworkService::check_data() {
    QTest::addColumn<QString>("ssid"); // "<none>": absent
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("<none>");
    QTest::addRow("on the buzzer network") << "Pultara" << "192.168.4.2" << true << QString();
    // Surrounding quotes, as some Wi-Fi queries report them, are removed before the name is
    // compared.
    QTest::addRow("name in quotes") << "\"Pultara\"" << "192.168.4.2" << true << QString();
    // The name comparison is case-sensitive: "pultara" counts as a different network, and the
    // message quotes the name that was seen.
    QTest::addRow("other letter case") << "pultara" << "192.168.4.2" << false
                                       << "Verbunden mit \"pultara\". Bitte mit \"Pultara\" verbinden.";
    QTest::addRow("other network") << "\"Heimnetz\"" << "10.0.0.3" << false
                                   << "Verbunden mit \"Heimnetz\". Bitte mit \"Pultara\" verbinden.";
    // A matching name without an IP address is treated the same as having no Wi-Fi at all.
    QTest::addRow("name without address") << "Pultara" << none << false
                                          << "Kein WLAN erkannt. Bitte mit \"Pultara\" verbinden.";
    QTest::addRow("no Wi-Fi") << none << none << false << "Kein WLAN erkannt. Bitte mit \"Pultara\" verbinden.";
}

void TestNetworkService::check() {
    QFETCH(QString, ssid);
    QFETCH(QString, ip);
    QFETCH(bool, connected);
    QFETCH(QString, message);
    auto opt = [](const QString& v) { return v == QLatin1String("<none>") ? std::nullopt : std::optional(v); };
    FixedWifiInfo wifi(opt(ssid), opt(ip));
    NetworkService service(wifi, QStringLiteral("Pultara"));
    for (int round = 1; round <= 3; ++round) { // the lobby checks every 5 s: each answer is the same
        const NetworkStatus status = runTask(service.checkBuzzerNetwork());
        QCOMPARE(status.connected, connected);
        // The IP is reported only when connected; the message is set only when not connected, so
        // the two never appear together.
        QCOMPARE(status.ip, connected ? std::optional(ip) : std::nullopt);
        QCOMPARE(status.message, connected ? std::nullopt : std::optional(message));
    }
}

void TestNetworkService::errorsBecomeNotConnected() {
    ThrowingWifiInfo wifi;
    NetworkService service(wifi, QStringLiteral("Pultara"));
    const NetworkStatus status = runTask(service.checkBuzzerNetwork());
    QVERIFY(!status.connected);
    // The thrown text is appended to a fixed prefix, so the exception does not escape runTask.
    QCOMPARE(status.message, std::optional(QStringLiteral("Netzwerkfehler: D-Bus nicht erreichbar")));
}

void TestNetworkService::systemQueryNeverCrashes() {
    // Whatever this machine has (no NetworkManager, no Wi-Fi), the check answers.
    auto wifi = createSystemWifiInfo();
    NetworkService service(*wifi, QStringLiteral("Pultara"));
    const NetworkStatus status = runTask(service.checkBuzzerNetwork());
    // On a connected machine there is nothing further to check; the test only demands a message
    // whenever the result is not connected.
    if (!status.connected)
        QVERIFY(status.message.has_value());
}

QTEST_GUILESS_MAIN(TestNetworkService)
#include "test_network_service.moc"
