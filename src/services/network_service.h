#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

class WifiInfo;

struct NetworkStatus {
    bool connected = false;
    std::optional<QString> ip;      // set only when connected
    std::optional<QString> message; // German explanation, set only when not connected
};

// Answers one question: is this computer on the buzzers' Wi-Fi, and with which address?
class NetworkService final {
public:
    NetworkService(WifiInfo& wifi, QString expectedNetwork);
    Q_DISABLE_COPY_MOVE(NetworkService)

    // Never fails: every problem becomes a not-connected status with a message.
    QCoro::Task<NetworkStatus> checkBuzzerNetwork();

    const QString& expectedNetwork() const { return _expectedNetwork; }

private:
    WifiInfo& _wifi;
    QString _expectedNetwork;
};
