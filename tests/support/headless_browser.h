/*
 * Starts a headless Chromium with a throwaway profile, finds its DevTools port and page target,
 * and drives that page over a WebSocket. start() must succeed before anything else is used. Every
 * command goes through call(), which tags it with a fresh id and spins a nested event loop until
 * the socket handler has stored the answer under that id in _answers. open(), evaluate(), tap()
 * and screenshot() are built on call(), and the destructor closes the socket and kills the
 * process.
 */
#pragma once

// Debian's Chromium, headless, driven over its DevTools protocol with a QWebSocket: open a
// page at a phone's size, run script in it, tap, and take screenshots. For the tests and
// benchmarks of the phone buzzer page; it only ever talks to loopback.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

class HeadlessBrowser {
public:
    // Looks the browser up on PATH, trying "chromium" then "chromium-browser"; an empty string
    // means neither was found, which start() reports as an error.
    static QString executable() {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!path.isEmpty())
                return path;
        }
        return {};
    }

    // Starts the browser with one empty page of a phone held upright (390 x 844).
    bool start(QString* error) {
        const QString binary = executable();
        if (binary.isEmpty()) {
            *error = QStringLiteral("chromium is not installed");
            return false;
        }
        // Merging the channels lets the failure message below show the browser's error output
        // together with its normal output.
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the browser pick a free debugging port, which it reports through a file in
        // the profile read below; the profile is a temporary directory, so runs share no state.
        _process.start(binary, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                                QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                                QStringLiteral("--disable-sync"), QStringLiteral("--disable-extensions"),
                                QStringLiteral("--remote-debugging-address=127.0.0.1"), QStringLiteral("--remote-debugging-port=0"),
                                QStringLiteral("--user-data-dir=") + _profile.path(), QStringLiteral("--window-size=390,844"),
                                QStringLiteral("about:blank")});
        // The browser writes its DevTools port into the profile once it listens.
        QElapsedTimer waited;
        waited.start();
        QByteArray portFile;
        // Polls every 50 ms for up to 30 s and stops early if the process has ended, in which case
        // portFile stays empty and the port check below fails.
        while (waited.elapsed() < 30000 && portFile.isEmpty()) {
            QFile f(QDir(_profile.path()).filePath(QStringLiteral("DevToolsActivePort")));
            if (f.open(QIODevice::ReadOnly))
                portFile = f.readAll();
            if (_process.state() == QProcess::NotRunning)
                break;
            wait(50);
        }
        // The port is on the first line of the file; a missing or unreadable file gives 0 and so
        // takes the error path.
        const int port = portFile.split('\n').value(0).toInt();
        if (port <= 0) {
            *error = QStringLiteral("chromium did not start: ") + QString::fromUtf8(_process.readAll().right(2000));
            return false;
        }
        // The page target's own socket.
        QNetworkAccessManager net;
        QNetworkReply* reply = net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
        // If this times out, readAll gives nothing and the empty socket URL is reported as "no
        // page target".
        waitFor([&] { return reply->isFinished(); }, 10000);
        QString socketUrl;
        // If several page targets are listed, the last one wins.
        for (const QJsonValue& v : QJsonDocument::fromJson(reply->readAll()).array()) {
            if (v.toObject().value(QLatin1String("type")).toString() == QLatin1String("page"))
                socketUrl = v.toObject().value(QLatin1String("webSocketDebuggerUrl")).toString();
        }
        reply->deleteLater();
        if (socketUrl.isEmpty()) {
            *error = QStringLiteral("no page target");
            return false;
        }
        // Answers that carry an id are kept for call() to pick up; event messages, which have no
        // id, are dropped.
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            if (m.contains(QLatin1String("id")))
                _answers.insert(m.value(QLatin1String("id")).toInt(), m);
        });
        _socket.open(QUrl(socketUrl));
        if (!waitFor([this] { return _socket.state() == QAbstractSocket::ConnectedState; }, 10000)) {
            *error = QStringLiteral("no DevTools connection");
            return false;
        }
        // Emulates the phone size at scale factor 2 with touch input enabled, so that tap() can
        // send touch events.
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), 390}, {QStringLiteral("height"), 844}, {QStringLiteral("deviceScaleFactor"), 2},
              {QStringLiteral("mobile"), true}});
        call(QStringLiteral("Emulation.setTouchEmulationEnabled"), {{QStringLiteral("enabled"), true}, {QStringLiteral("maxTouchPoints"), 5}});
        call(QStringLiteral("Page.enable"));
        return true;
    }

    ~HeadlessBrowser() {
        _socket.close();
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // One protocol command and its result (empty on an error or after 10 s).
    QJsonObject call(const QString& method, const QJsonObject& params = {}) {
        // Ids start at 1 and grow with each call, so an answer is never mistaken for an earlier
        // command's.
        const int id = ++_nextId;
        _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                                            {QStringLiteral("method"), method},
                                                                            {QStringLiteral("params"), params}})
                                                       .toJson(QJsonDocument::Compact)));
        // On timeout take() yields an empty object, and an error answer has no "result" key, so
        // both end as an empty result.
        waitFor([&] { return _answers.contains(id); }, 10000);
        return _answers.take(id).value(QLatin1String("result")).toObject();
    }

    bool open(const QUrl& url) {
        call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString()}});
        // Each check is a full Runtime.evaluate round trip, repeated every 10 ms for up to 10 s;
        // false means the page never reached "complete" in that time.
        return waitFor([this] { return evaluate(QStringLiteral("document.readyState")).toString() == QLatin1String("complete"); },
                       10000);
    }

    // The value of a script expression in the page (promises awaited).
    QJsonValue evaluate(const QString& expression) {
        const QJsonObject result = call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                                            {QStringLiteral("returnByValue"), true},
                                                                            {QStringLiteral("awaitPromise"), true}});
        // returnByValue makes the browser send the JSON value itself, which sits at
        // result.result.value; on an error or a timeout this is undefined.
        return result.value(QLatin1String("result")).toObject().value(QLatin1String("value"));
    }

    // A real tap (touch start and end) at the middle of the element with this id.
    void tap(const QString& elementId) {
        // The centre is computed inside the page in CSS pixels from the element's bounding box; if
        // no element has this id the script throws and the box comes back empty.
        const QJsonObject box = evaluate(QStringLiteral("(() => { const r = document.getElementById('%1').getBoundingClientRect();"
                                                        " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()")
                                             .arg(elementId))
                                    .toObject();
        const QJsonObject point{{QStringLiteral("x"), box.value(QLatin1String("x"))}, {QStringLiteral("y"), box.value(QLatin1String("y"))}};
        call(QStringLiteral("Input.dispatchTouchEvent"), {{QStringLiteral("type"), QStringLiteral("touchStart")},
                                                           {QStringLiteral("touchPoints"), QJsonArray{point}}});
        // touchEnd with no points lifts the finger put down by touchStart.
        call(QStringLiteral("Input.dispatchTouchEvent"),
             {{QStringLiteral("type"), QStringLiteral("touchEnd")}, {QStringLiteral("touchPoints"), QJsonArray{}}});
    }

    bool screenshot(const QString& path) {
        const QJsonObject shot = call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}});
        // The image arrives base64 encoded in "data"; an empty decode, after an error or a
        // timeout, makes this return false without writing a file.
        const QByteArray png = QByteArray::fromBase64(shot.value(QLatin1String("data")).toString().toLatin1());
        // Creates the parent directories first, so a path into a new folder works.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return !png.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
    }

    template <typename Predicate>
    static bool waitFor(Predicate&& holds, int limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (!holds()) {
            if (waited.elapsed() > limitMs)
                return false;
            wait(10);
        }
        return true;
    }
    static void wait(int ms) {
        // A local event loop instead of a sleep keeps signals and timers running while waiting.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    // Declared first, so it is destroyed last, after the destructor has killed the browser that
    // uses it.
    QTemporaryDir _profile;
    QProcess _process;
    QWebSocket _socket;
    int _nextId = 0;
    // Answers by command id, filled by the socket handler and emptied by call().
    QHash<int, QJsonObject> _answers;
};
