#pragma once

// The whole program's root with its real stores and services in a scratch folder, for the
// benchmarks that measure through the window. Every server points at a closed loopback port.
#include <functional>

#include <QMainWindow>
#include <QTemporaryDir>

#include "app/klingora_app.h"
#include "platform/app_config.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preferences_store.h"
#include "services/catalog_service.h"
#include "services/dalli_klick_service.h"
#include "services/settings_service.h"

#include "bench_support.h"

namespace bench {

struct RealApp {
    // `adjust` changes the configuration before anything is built from it.
    explicit RealApp(const std::function<void(AppConfig&)>& adjust = {}) : config(makeConfig(dir, adjust)) {
        app.window()->resize(1280, 800);
        app.show();
    }

    QTemporaryDir dir;
    AppConfig config;
    RealClock clock;
    PreferencesStore prefs{config.preferencesFile()};
    QtHttpClient http;
    SettingsService settings{prefs};
    CatalogService catalogs{prefs, clock};
    DalliKlickService dalli{prefs, clock};
    KlingoraApp app{config, clock, prefs, http, {settings, catalogs, dalli}};

private:
    static AppConfig makeConfig(const QTemporaryDir& dir, const std::function<void(AppConfig&)>& adjust) {
        AppConfig c = AppConfig::defaults();
        c.pointServersAt(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("127.0.0.1:9"));
        c.configDir = dir.path();
        c.logDir = dir.path();
        c.udpPort = freeUdpPort();
        if (adjust)
            adjust(c);
        return c;
    }
};

} // namespace bench
