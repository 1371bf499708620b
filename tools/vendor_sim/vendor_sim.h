#pragma once

#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "loopback_http_server.h"

// A stand-in for the servers the program talks to but does not own: the vendor's catalog
// library, its text-generation service, its web server's version file, and a buzzer's
// firmware-update web server. Loopback only; it speaks exactly their formats, so tests, the
// demo and anyone without those servers can use every feature for real.
class VendorSim final : public QObject {
    Q_OBJECT
public:
    // How the text-generation service answers.
    enum class GenerateMode {
        Normal,    // {"ok":true,"result":"[...]"}
        Refuse,    // {"ok":false,"message":"..."}
        RefuseBare,// {"ok":false}
        Fence,     // the array wrapped in ```json ... ```
        Object,    // a JSON object instead of an array
        NotJson,   // a body that is not JSON at all
    };
    enum class IndexMode { Normal, WrongType, ServerError };

    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 catalogPort = 0; // 0: a free port
        quint16 apiPort = 0;
        quint16 webPort = 0;
        quint16 otaPort = 0;
        IndexMode index = IndexMode::Normal;
        bool brokenDownloads = false; // three more entries: 404, cut off, not a catalog
        int downloadDelayMs = 0;      // catalog files (not the index) answer this late
        GenerateMode generate = GenerateMode::Normal;
        int generateDelayMs = 0;
        QString version = QStringLiteral("9.0.0");
        QString changelog = QStringLiteral("Neue Bilderrätsel, schnellere Buzzer-Erkennung");
        QString downloadUrl; // empty: a page of the stand-in's own web server
        int otaStatus = 0;   // 0: judge the upload; otherwise always answer this status
        int otaDelayMs = 0;
        bool otaRedirect = false; // "GET /" answers 302, as some access points do
    };

    explicit VendorSim(Options options, QObject* parent = nullptr);
    ~VendorSim() override;

    // Starts all four servers; false (with the reason in `error`) for an address outside
    // loopback or a port that is taken.
    bool start(QString* error = nullptr);
    Options& options() { return _options; }

    QString catalogServer() const; // "http://127.0.0.1:port"
    QString apiServer() const;
    QString webServer() const;
    QString otaHost() const; // "127.0.0.1:port"

    // The last firmware the update server accepted, and the bytes of the last generation
    // request (tests read them).
    QByteArray lastFirmware() const { return _lastFirmware; }
    QByteArray lastGenerateBody() const { return _lastGenerateBody; }

    // The catalog files served under "/kataloge/", built from the samples: exchange files
    // with their pictures and audio embedded.
    QByteArray catalogFile(const QString& name) const { return _files.value(name); }

    // The questions the generator answers for a prompt: the same prompt gives the same
    // questions.
    static QByteArray generatedQuestions(const QString& prompt);

signals:
    // One line per request, for the command-line program's log.
    void served(const QString& line);

private:
    using Request = LoopbackHttpServer::Request;
    using Response = LoopbackHttpServer::Response;

    void _buildCatalogs();
    Response _catalogRequest(const Request& request);
    Response _generateRequest(const Request& request);
    Response _webRequest(const Request& request);
    Response _otaRequest(const Request& request);
    Response _logged(const char* server, const Request& request, Response response);

    Options _options;
    std::unique_ptr<LoopbackHttpServer> _catalog;
    std::unique_ptr<LoopbackHttpServer> _api;
    std::unique_ptr<LoopbackHttpServer> _web;
    std::unique_ptr<LoopbackHttpServer> _ota;
    QHash<QString, QByteArray> _files;
    QByteArray _lastFirmware;
    QByteArray _lastGenerateBody;
};
