/*
 * Chooses where Wi-Fi answers come from. A configured name or address gives a fixed answer;
 * otherwise the platform's own reader is used, or on other systems one that always answers
 * nothing.
 */
#include "platform/wifi_info.h"

#include "platform/app_config.h"

#if defined(Q_OS_LINUX)
std::unique_ptr<WifiInfo> createNetworkManagerWifiInfo();
#elif defined(Q_OS_WIN)
std::unique_ptr<WifiInfo> createWindowsWifiInfo();
#endif

namespace {
class NoWifiInfo final : public WifiInfo {
public:
    QCoro::Task<std::optional<QString>> getWifiName() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> getWifiIP() override { co_return std::nullopt; }
};
} // namespace

std::unique_ptr<WifiInfo> createSystemWifiInfo() {
#if defined(Q_OS_LINUX)
    return createNetworkManagerWifiInfo();
#elif defined(Q_OS_WIN)
    return createWindowsWifiInfo();
#else
    return std::make_unique<NoWifiInfo>();
#endif
}

std::unique_ptr<WifiInfo> createWifiInfo(const AppConfig& config) {
    // One configured value is enough. The other answer then stays absent and is not taken from the
    // system.
    if (config.wifiSsid || config.wifiIp)
        return std::make_unique<FixedWifiInfo>(config.wifiSsid, config.wifiIp);
    return createSystemWifiInfo();
}
