/*
 * Checks the buzzer wire format and the naming and colour rules without any sockets. Raw datagrams
 * go through parseBuzzerDatagram and must come out with the expected type, MAC and battery, or as
 * no message at all. Each outgoing command must encode to its exact bytes, and ARGB colours must
 * map to LED components. The default team name and colour for an index, and a buzzer's text form,
 * are compared against fixed strings.
 */
#include <QtTest>

#include "models/buzzer.h"
#include "models/buzzer_protocol.h"

class TestBuzzerProtocol : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void commandBytes();
    void ledColours_data();
    void ledColours();
    void namingAndColouringRule();
    void textForm();
};

void TestBuzzerProtocol::parse_data() {
    // The columns use -1 and an empty string to mean that the parsed field is absent, so a single
    // row shape covers both present and missing values.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type"); // -1: none
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("battery"); // -1: none

    // Byte 0 carries the message type, the next six bytes the MAC, and an eighth byte the battery
    // level; the rows below each change one of these.
    const QByteArray mac = QByteArray::fromHex("0a1b2c3d4e5f");
    QTest::addRow("empty is ignored") << QByteArray() << false << -1 << QString() << -1;
    QTest::addRow("type only") << QByteArray("\x64", 1) << true << 100 << QString() << -1;
    // Six bytes in total leave the MAC one byte short, so it is dropped while the type is still
    // read.
    QTest::addRow("six bytes: no MAC") << QByteArray::fromHex("650a1b2c3d4e") << true << 101 << QString() << -1;
    QTest::addRow("press with MAC") << (QByteArray(1, char(101)) + mac) << true << 101 << "0A:1B:2C:3D:4E:5F" << -1;
    QTest::addRow("broadcast with battery") << (QByteArray(1, char(100)) + mac + char(57)) << true << 100
                                            << "0A:1B:2C:3D:4E:5F" << 57;
    QTest::addRow("battery 0 and 100 are kept") << (QByteArray(1, char(100)) + mac + char(100)) << true << 100
                                                << "0A:1B:2C:3D:4E:5F" << 100;
    // Only levels from 0 to 100 are taken; 101 leaves the battery empty but keeps the rest of the
    // datagram.
    QTest::addRow("battery above 100 ignored") << (QByteArray(1, char(100)) + mac + char(101)) << true << 100
                                               << "0A:1B:2C:3D:4E:5F" << -1;
    // The battery byte counts only for broadcast messages (type 100), so the same trailing byte
    // after a press is ignored.
    QTest::addRow("battery byte of a press ignored") << (QByteArray(1, char(101)) + mac + char(40)) << true << 101
                                                     << "0A:1B:2C:3D:4E:5F" << -1;
    QTest::addRow("all-zero MAC is no MAC") << (QByteArray(1, char(100)) + QByteArray(6, '\0') + char(30)) << true
                                            << 100 << QString() << 30;
    // An unknown type still yields a datagram with its MAC; the type stays empty, and the battery
    // and extra bytes are dropped.
    QTest::addRow("unknown type 103") << (QByteArray(1, char(103)) + mac + char(30) + "xx") << true << -1
                                      << "0A:1B:2C:3D:4E:5F" << -1;
    QTest::addRow("showVoltage") << QByteArray(1, char(102)) << true << 102 << QString() << -1;
}

void TestBuzzerProtocol::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(QString, mac);
    QFETCH(int, battery);
    const auto d = parseBuzzerDatagram(bytes);
    QCOMPARE(d.has_value(), valid);
    if (!valid)
        return;
    // An absent type is compared as -1, which matches the "none" marker in the data column.
    QCOMPARE(d->type ? int(*d->type) : -1, type);
    QCOMPARE(d->macAddress.value_or(QString()), mac);
    QCOMPARE(d->battery.value_or(-1), battery);
}

void TestBuzzerProtocol::commandBytes() {
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::ready), QByteArray("2"));
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::reset), QByteArray("3"));
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::win), QByteArray("4"));
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::lose), QByteArray("5"));
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::first), QByteArray("6"));
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::last), QByteArray("7"));
    // Colour is the only command that takes arguments; all the others encode to a single
    // character.
    QCOMPARE(buzzerCommandBytes(BuzzerCommand::color, {255, 80, 20}), QByteArray::fromHex("38ff5014"));
    QCOMPARE(BuzzerMessageTypes::fromByte(100), std::optional(BuzzerMessageType::broadcast));
    // Byte 50 is not a known incoming message type, so fromByte yields nothing instead of a
    // default value.
    QVERIFY(!BuzzerMessageTypes::fromByte(50).has_value());
}

void TestBuzzerProtocol::ledColours_data() {
    QTest::addColumn<quint32>("color");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");
    QTest::addRow("blue") << 0xFF2196F3u << 0 << 0 << 255;
    QTest::addRow("cyan") << 0xFF00BCD4u << 0 << 255 << 200;
    QTest::addRow("purple") << 0xFF9C27B0u << 128 << 0 << 255;
    QTest::addRow("pink") << 0xFFE91E8Cu << 255 << 0 << 150;
    QTest::addRow("yellow") << 0xFFFFEB3Bu << 255 << 200 << 0;
    QTest::addRow("light green") << 0xFF76FF03u << 100 << 255 << 0;
    QTest::addRow("orange") << 0xFFFF5722u << 255 << 50 << 0;
    // A colour missing from the palette table is sent with its own red, green and blue parts.
    QTest::addRow("outside the table: own components") << 0xFF123456u << 0x12 << 0x34 << 0x56;
    // The table is matched on the full ARGB value, so a palette colour with a different alpha
    // falls through to its own components.
    QTest::addRow("palette rgb with other alpha is not the palette") << 0x802196F3u << 0x21 << 0x96 << 0xF3;
}

void TestBuzzerProtocol::ledColours() {
    QFETCH(quint32, color);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    const LedRgb rgb = ledRgbForColor(color);
    QCOMPARE((QList<int>{rgb.red, rgb.green, rgb.blue}), (QList<int>{r, g, b}));
}

void TestBuzzerProtocol::namingAndColouringRule() {
    QCOMPARE(defaultTeamName(0), QStringLiteral("Team 1"));
    QCOMPARE(defaultTeamColor(0), 0xFF2196F3u);
    // Index 9 still has its own colour, and index 10 gets index 0's colour again, while the name
    // keeps counting from 1.
    QCOMPARE(defaultTeamColor(9), 0xFFFF5722u);
    QCOMPARE(defaultTeamName(10), QStringLiteral("Team 11"));
    QCOMPARE(defaultTeamColor(10), 0xFF2196F3u);
}

void TestBuzzerProtocol::textForm() {
    Buzzer b(0xFF2196F3, QStringLiteral("Team 1"), QStringLiteral("10.0.0.5"), std::nullopt, QDateTime());
    // Negative points are kept, not clamped, and appear in the text form as they are.
    b.points = -2;
    QCOMPARE(b.toString(), QStringLiteral("Buzzer(Team 1, ip=10.0.0.5, mac=null, pts=-2)"));
}

QTEST_GUILESS_MAIN(TestBuzzerProtocol)
#include "test_buzzer_protocol.moc"
