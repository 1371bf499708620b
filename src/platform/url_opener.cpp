/*
 * Opens web and mail addresses through the desktop's default handler, but only for http, https and
 * mailto. It also finds a way to show the Wi-Fi settings: a fixed settings address on Windows, on
 * Linux the first installed program from a preference list, and nothing on other systems.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {
#if defined(Q_OS_LINUX)
// The desktops' own Wi-Fi settings, in order of preference: program and arguments.
const QList<QStringList> kWifiSettingsCommands = {
    {QStringLiteral("gnome-control-center"), QStringLiteral("wifi")},
    {QStringLiteral("systemsettings"), QStringLiteral("kcm_networkmanagement")},
    {QStringLiteral("nm-connection-editor")},
};

// Looks each program up on the search path in list order and returns the first whole command
// found. An empty list means none is installed, which canOpenWifiSettings and openWifiSettings
// both take as "not available".
QStringList wifiSettingsCommand() {
    for (const QStringList& command : kWifiSettingsCommands) {
        if (!QStandardPaths::findExecutable(command.first()).isEmpty())
            return command;
    }
    return {};
}
#endif
} // namespace

bool SystemUrlOpener::canOpen(const QUrl& url) const {
    // The scheme is compared in lower case, so "HTTPS" passes as well as "https"; every other
    // scheme is refused by both canOpen and open.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool SystemUrlOpener::open(const QUrl& url) { return canOpen(url) && QDesktopServices::openUrl(url); }

bool SystemUrlOpener::canOpenWifiSettings() const {
#if defined(Q_OS_WIN)
    return true;
#elif defined(Q_OS_LINUX)
    return !wifiSettingsCommand().isEmpty();
#else
    return false;
#endif
}

bool SystemUrlOpener::openWifiSettings() {
#if defined(Q_OS_WIN)
    return QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:network-wifi")));
#elif defined(Q_OS_LINUX)
    const QStringList command = wifiSettingsCommand();
    // Everything after the program name is passed as arguments. The settings program is started
    // detached, so it runs on by itself instead of as a child this object waits for.
    return !command.isEmpty() && QProcess::startDetached(command.first(), command.mid(1));
#else
    return false;
#endif
}
