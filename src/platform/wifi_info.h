#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

struct AppConfig;

// What the system knows about the current Wi-Fi connection. Both answers are absent when
// there is no Wi-Fi (or nothing that can tell); failures may throw std::exception.
class WifiInfo {
public:
    virtual ~WifiInfo() = default;
    virtual QCoro::Task<std::optional<QString>> getWifiName() = 0;
    virtual QCoro::Task<std::optional<QString>> getWifiIP() = 0;
};

// A fixed answer from the configuration (demos, tests).
class FixedWifiInfo final : public WifiInfo {
public:
    FixedWifiInfo(std::optional<QString> name, std::optional<QString> ip) : _name(std::move(name)), _ip(std::move(ip)) {}
    // Copies: QCoro moves a co_return'ed lvalue, and these answers are asked for again.
    QCoro::Task<std::optional<QString>> getWifiName() override { co_return std::optional<QString>(_name); }
    QCoro::Task<std::optional<QString>> getWifiIP() override { co_return std::optional<QString>(_ip); }

private:
    std::optional<QString> _name;
    std::optional<QString> _ip;
};

// The system's own answer: NetworkManager over D-Bus on Linux, the WLAN API on Windows;
// elsewhere nothing.
std::unique_ptr<WifiInfo> createSystemWifiInfo();

// The configured fixed answer when one is set, else the system's.
std::unique_ptr<WifiInfo> createWifiInfo(const AppConfig& config);
