/*
 * Exercises the Qt HTTP client against a local test server that answers each request with a
 * status, body, content type, delay and optional declared length, and records what it received.
 * GET and POST return the decoded body for any status, while time-outs, refused connections and
 * undecodable bodies raise HttpError of kind Timeout, Connection or Decoding. Multipart uploads
 * return a streaming response whose body is read separately by readAllText, so a failure may only
 * show at that step.
 */
#include <QTcpServer>
#include <QtTest>

#include "platform/http_client.h"
#include "task_helpers.h"
#include "test_http_server.h"

using namespace std::chrono_literals;

namespace {

// Sends a one-byte file as a multipart upload, then reads the streamed answer; a broken body may
// fail at either await.
QCoro::Task<QString> uploadAndReadAnswer(QtHttpClient& client, QUrl url) {
    MultipartFile file{"update", QStringLiteral("f.bin"), "application/octet-stream", "x"};
    const HttpStreamResponse response = co_await client.postMultipart(url, {}, std::move(file), 5s);
    const QString text = co_await readAllText(response, 5s);
    co_return text;
}

} // namespace

class TestHttp : public QObject {
    Q_OBJECT

private slots:
    void get_returnsStatusAndBodyForAnyStatus_data();
    void get_returnsStatusAndBodyForAnyStatus();
    void post_sendsHeadersAndBody();
    void slowAnswer_hitsTheCallersTimeout();
    void refusedConnection_isAnError();
    void undecodableBody_isAnError();
    void bodyCutOffMidway_isAnError();
    void multipart_sendsOneFilePartAndStreamsTheAnswer();
};

// Rows: 404 and 500 must come back as answers, not errors, and the charset in the content type
// decides how the bytes become text.
void TestHttp::get_returnsStatusAndBodyForAnyStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    QTest::addRow("200 utf-8") << 200 << QByteArray("Grüße ✓") << QByteArray("text/plain; charset=utf-8")
                               << QStringLiteral("Grüße ✓");
    QTest::addRow("404 is an answer") << 404 << QByteArray("weg") << QByteArray("text/html") << QStringLiteral("weg");
    QTest::addRow("500 is an answer") << 500 << QByteArray("{}") << QByteArray("application/json")
                                      << QStringLiteral("{}");
    // The same word sent as a Latin-1 body must decode by the declared charset, not as UTF-8.
    QTest::addRow("latin-1 charset") << 200 << QByteArray("Gr\xfc\xdf") << QByteArray("text/plain; charset=ISO-8859-1")
                                     << QStringLiteral("Grüß");
}

void TestHttp::get_returnsStatusAndBodyForAnyStatus() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    // The handler captures the row's values by reference and answers every request with them,
    // without delay.
    TestHttpServer server([&](const TestHttpServer::Request&) {
        return TestHttpServer::Response{status, body, contentType, 0};
    });
    QVERIFY(server.listen());
    QtHttpClient client;
    const HttpResponse response = runTask(client.get(QUrl(QString::fromLatin1(server.url("/version.json"))), 5s));
    QCOMPARE(response.statusCode, status);
    QCOMPARE(response.body, expected);
    // Exactly one request reached the server.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    QCOMPARE(server.requests().first().path, QByteArray("/version.json"));
}

void TestHttp::post_sendsHeadersAndBody() {
    TestHttpServer server([](const TestHttpServer::Request& r) {
        return TestHttpServer::Response{200, "echo:" + r.body, "application/json", 0};
    });
    QVERIFY(server.listen());
    QtHttpClient client;
    const QString json = QStringLiteral(R"({"topic":"Käse"})");
    // Headers are given as name-value pairs; the server side looks them up by lowercase name.
    const HttpResponse response = runTask(client.post(QUrl(QString::fromLatin1(server.url("/generate.php"))),
                                                      {{"Content-Type", "application/json"}, {"X-Token", "abc"}},
                                                      json, 5s));
    QCOMPARE(response.statusCode, 200);
    QCOMPARE(response.body, QStringLiteral("echo:") + json);
    const auto& request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("x-token"), QByteArray("abc"));
    // The JSON text is sent as UTF-8 bytes.
    QCOMPARE(request.body, json.toUtf8());
}

void TestHttp::slowAnswer_hitsTheCallersTimeout() {
    TestHttpServer server([](const TestHttpServer::Request&) {
        // The server waits 3000 ms before answering, ten times the client's 300 ms limit.
        return TestHttpServer::Response{200, "late", "text/plain", 3000};
    });
    QVERIFY(server.listen());
    QtHttpClient client;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        runTask(client.get(QUrl(QString::fromLatin1(server.url("/slow"))), 300ms));
        QFAIL("expected a time-out");
    } catch (const HttpError& e) {
        QCOMPARE(e.kind(), HttpError::Kind::Timeout);
    }
    // Under 2500 ms shows the client gave up at its own time-out instead of waiting for the late
    // answer.
    QVERIFY(elapsed.elapsed() < 2500);
}

void TestHttp::refusedConnection_isAnError() {
    // Take a free port and close it again, so nothing listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    // The port was free a moment ago and is now closed, so the connect is refused.
    const quint16 port = probe.serverPort();
    probe.close();
    QtHttpClient client;
    try {
        runTask(client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 5s));
        QFAIL("expected a connection error");
    } catch (const HttpError& e) {
        QCOMPARE(e.kind(), HttpError::Kind::Connection);
        // Connection errors carry a readable message.
        QVERIFY(!e.text().isEmpty());
    }
}

void TestHttp::undecodableBody_isAnError() {
    TestHttpServer server([](const TestHttpServer::Request&) {
        // Bytes that are not valid UTF-8 under a utf-8 charset must fail decoding instead of being
        // replaced.
        return TestHttpServer::Response{200, QByteArray("ok \xff\xfe broken"), "text/plain; charset=utf-8", 0};
    });
    QVERIFY(server.listen());
    QtHttpClient client;
    try {
        runTask(client.get(QUrl(QString::fromLatin1(server.url("/"))), 5s));
        QFAIL("expected a decoding error");
    } catch (const HttpError& e) {
        QCOMPARE(e.kind(), HttpError::Kind::Decoding);
    }
}

void TestHttp::bodyCutOffMidway_isAnError() {
    // 200 and a Content-Length of 1000, then the connection closes after 10 bytes.
    TestHttpServer server([](const TestHttpServer::Request&) {
        return TestHttpServer::Response{200, QByteArray("0123456789"), "application/json", 0, 1000};
    });
    QVERIFY(server.listen());
    QtHttpClient client;
    const QUrl url(QString::fromLatin1(server.url("/kataloge/kataloge.json")));
    // GET and POST both read the whole body before returning, so a short body fails the call
    // itself.
    QVERIFY_THROWS_EXCEPTION(HttpError, runTask(client.get(url, 5s)));
    QVERIFY_THROWS_EXCEPTION(HttpError, runTask(client.post(url, {}, QStringLiteral("{}"), 5s)));
    // An upload's answer streams: the break shows at the latest while its body is read.
    QVERIFY_THROWS_EXCEPTION(HttpError, runTask(uploadAndReadAnswer(client, url)));
}

void TestHttp::multipart_sendsOneFilePartAndStreamsTheAnswer() {
    TestHttpServer server([](const TestHttpServer::Request&) {
        return TestHttpServer::Response{200, "Update erfolgreich", "text/plain", 0};
    });
    QVERIFY(server.listen());
    QtHttpClient client;
    // 70000 bytes filled with i * 31 truncated to a byte, so a lost or reordered byte changes the
    // comparison.
    QByteArray firmware(70'000, '\0');
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<char>(i * 31);
    // The extra header travels beside the multipart body; the file part carries field name, file
    // name, type and contents.
    const HttpStreamResponse response = runTask(client.postMultipart(
        QUrl(QString::fromLatin1(server.url("/update"))), {{"X-MD5", "0123abcd"}},
        MultipartFile{"update", QStringLiteral("firmware.bin"), "application/octet-stream", firmware}, 5s));
    QCOMPARE(response.statusCode, 200);
    // The response holds a body stream, read afterwards by readAllText.
    QVERIFY(response.body);
    QCOMPARE(runTask(readAllText(response, 5s)), QStringLiteral("Update erfolgreich"));

    const auto& request = server.requests().first();
    QCOMPARE(request.path, QByteArray("/update"));
    QCOMPARE(request.headers.value("x-md5"), QByteArray("0123abcd"));
    const QByteArray contentType = request.headers.value("content-type");
    QVERIFY(contentType.startsWith("multipart/form-data"));
    // parseMultipart splits the received body at the boundary named in the content type header.
    const QList<MultipartPart> parts = parseMultipart(request.body, contentType);
    QCOMPARE(parts.size(), 1);
    const QByteArray disposition = parts.first().headers.value("content-disposition");
    QVERIFY(disposition.contains("name=\"update\""));
    QVERIFY(disposition.contains("filename=\"firmware.bin\""));
    QCOMPARE(parts.first().headers.value("content-type"), QByteArray("application/octet-stream"));
    // The file arrives byte for byte, zero bytes included.
    QCOMPARE(parts.first().body, firmware);
}

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
