// The WLAN API: the connected interface's network name, and its IPv4 address from the
// adapter list. Compiled only on Windows.
#include <QtGlobal>
#if defined(Q_OS_WIN)

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <wlanapi.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>
// clang-format on

#include <QUuid>

#include "platform/wifi_info.h"

namespace {

// Owns one WLAN client handle for the span of a lookup. handle stays null when opening fails, and
// only a handle that was opened is closed.
struct WlanHandle {
    HANDLE handle = nullptr;
    WlanHandle() {
        DWORD version = 0;
        if (WlanOpenHandle(2, nullptr, &version, &handle) != ERROR_SUCCESS)
            handle = nullptr;
    }
    ~WlanHandle() {
        if (handle)
            WlanCloseHandle(handle, nullptr);
    }
};

struct Connected {
    GUID interfaceGuid{};
    QString ssid;
};

// Opens a fresh handle on each call and returns the first interface in the connected state whose
// current-connection attributes can be read, with its GUID and network name. It returns nothing
// when the handle, the enumeration or every query fails.
std::optional<Connected> connectedInterface() {
    WlanHandle wlan;
    if (!wlan.handle)
        return std::nullopt;
    PWLAN_INTERFACE_INFO_LIST list = nullptr;
    if (WlanEnumInterfaces(wlan.handle, nullptr, &list) != ERROR_SUCCESS || !list)
        return std::nullopt;
    std::optional<Connected> result;
    // The `!result` condition stops the loop at the first match; later connected interfaces are
    // not looked at.
    for (DWORD i = 0; i < list->dwNumberOfItems && !result; ++i) {
        const WLAN_INTERFACE_INFO& info = list->InterfaceInfo[i];
        if (info.isState != wlan_interface_state_connected)
            continue;
        DWORD size = 0;
        PWLAN_CONNECTION_ATTRIBUTES attributes = nullptr;
        if (WlanQueryInterface(wlan.handle, &info.InterfaceGuid, wlan_intf_opcode_current_connection, nullptr, &size,
                               reinterpret_cast<PVOID*>(&attributes), nullptr)
                != ERROR_SUCCESS
            || !attributes)
            continue;
        const DOT11_SSID& ssid = attributes->wlanAssociationAttributes.dot11Ssid;
        Connected c;
        c.interfaceGuid = info.InterfaceGuid;
        // The network name is raw bytes with an explicit length and no terminator, so the length
        // is passed along and the bytes are decoded as UTF-8.
        c.ssid = QString::fromUtf8(reinterpret_cast<const char*>(ssid.ucSSID), static_cast<int>(ssid.uSSIDLength));
        // The attributes can be freed here because the name has already been copied into the
        // QString.
        WlanFreeMemory(attributes);
        result = c;
    }
    WlanFreeMemory(list);
    return result;
}

std::optional<QString> ipv4Of(const GUID& guid) {
    // Tries a 16 KiB buffer first. On ERROR_BUFFER_OVERFLOW the call has written the needed size
    // into `size`, so one retry with the enlarged buffer follows. Any other failure, or a second
    // failure, gives no address.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer(size);
    auto* adapters = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data());
    ULONG rc = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                    nullptr, adapters, &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        adapters = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data());
        rc = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, adapters, &size);
    }
    if (rc != NO_ERROR)
        return std::nullopt;
    // AdapterName is compared as GUID text in braces. Both sides are upper-cased, so a difference
    // in letter case between the two texts does not matter.
    const QString wanted = QUuid(guid).toString(QUuid::WithBraces).toUpper();
    for (auto* a = adapters; a; a = a->Next) {
        if (QString::fromLatin1(a->AdapterName).toUpper() != wanted)
            continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (u->Address.lpSockaddr->sa_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            auto* in = reinterpret_cast<sockaddr_in*>(u->Address.lpSockaddr);
            // inet_ntop writes dotted text into a buffer sized for any IPv4 address. The first
            // IPv4 unicast address of the matching adapter is the answer.
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
                return QString::fromLatin1(text);
        }
    }
    return std::nullopt;
}

class WindowsWifiInfo final : public WifiInfo {
public:
    // The WLAN calls here are synchronous, so this coroutine does all its work on the calling
    // thread before it first returns.
    QCoro::Task<std::optional<QString>> getWifiName() override {
        const auto c = connectedInterface();
        if (!c || c->ssid.isEmpty())
            co_return std::nullopt;
        co_return c->ssid;
    }
    QCoro::Task<std::optional<QString>> getWifiIP() override {
        const auto c = connectedInterface();
        if (!c)
            co_return std::nullopt;
        // Each method does its own interface lookup, so a name and an address asked for one after
        // the other may come from different interfaces if the connection changed in between.
        co_return ipv4Of(c->interfaceGuid);
    }
};

} // namespace

std::unique_ptr<WifiInfo> createWindowsWifiInfo() { return std::make_unique<WindowsWifiInfo>(); }

#endif
