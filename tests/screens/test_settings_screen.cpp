// The settings screen on the real window: every switch, the chips and their previews, the
// timer slider and the program information.
#include <QLabel>
#include <QSlider>
#include <QtTest>

#include "screens/settings_screen.h"
#include "services/audio_service.h"
#include "ui_fixture.h"
#include "utils/widgets.h"

namespace {
// Clicks the settings button found by object name and returns the navigator's top screen;
// qobject_cast yields null if that screen is not a SettingsScreen, which the switch test checks
// with QVERIFY.
SettingsScreen* openSettings(Ui& ui) {
    ui.click(ui.find(QStringLiteral("settingsButton")));
    return qobject_cast<SettingsScreen*>(ui.app->navigator().top());
}
// The stored value, read back as the next start reads it.
std::optional<bool> storedBool(Ui& ui, const QString& key) {
    // A second store opened on the same preferences file reads what was written to disk, so a
    // switch that only changed memory fails here; an absent key gives an empty optional, which
    // never equals std::optional(true) or std::optional(false).
    PreferencesStore fresh(ui.config.preferencesFile());
    return runTask(fresh.getInstance())->getBool(key);
}
// The music player is cast to FakeAudioPlayer so that its recorded calls can be searched for
// source strings.
FakeAudioPlayer* musicPlayer(Ui& ui) { return static_cast<FakeAudioPlayer*>(ui.app->audio().musicPlayer()); }
} // namespace

// Each slot builds its own Ui fixture, so no switch state, stored value or running preview carries
// over from one test to the next.
class TestSettingsScreen : public QObject {
    Q_OBJECT

private slots:
    void everySwitchWritesItsSetting_data();
    void everySwitchWritesItsSetting();
    void chipsFollowTheirSwitchAndKeepTheChoice();
    void musicPreviewRunsThreeSeconds();
    void leavingDuringThePreviewStopsTheMusic();
    void answerTimerTile();
    void programInformation();
};

// Each row gives the switch's object name, the preferences key it writes, and the state expected
// on a fresh start.
void TestSettingsScreen::everySwitchWritesItsSetting_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("initially");
    QTest::newRow("buzzer sound") << "switch_buzzerSound" << "buzzer_sound_enabled" << true;
    QTest::newRow("music") << "switch_music" << "music_enabled" << true;
    QTest::newRow("answers on demand") << "switch_showAnswersOnDemand" << "show_answers_on_demand" << false;
    QTest::newRow("lock after wrong") << "switch_lockAfterWrong" << "lock_after_wrong" << false;
    QTest::newRow("reveal on wrong") << "switch_revealOnWrong" << "reveal_on_wrong" << false;
    QTest::newRow("minus points") << "switch_allowNegativePoints" << "allow_negative_points" << true;
    QTest::newRow("answer timer") << "switch_answerTimer" << "answer_timer_enabled" << false;
    QTest::newRow("result colour") << "switch_resultColor" << "result_color_enabled" << true;
    QTest::newRow("review sound") << "switch_reviewSound" << "review_sound_enabled" << true;
    QTest::newRow("phone buzzers") << "switch_webBuzzer" << "web_buzzer_enabled" << false;
}

// Two clicks prove that every click writes: in the buzzer sound row, true turns to false on disk
// after the first click and back to true after the second.
void TestSettingsScreen::everySwitchWritesItsSetting() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(bool, initially);
    Ui ui;
    SettingsScreen* screen = openSettings(ui);
    QVERIFY(screen);
    auto* toggle = screen->findChild<Switch*>(name);
    QVERIFY(toggle);
    QCOMPARE(toggle->isChecked(), initially);
    ui.click(toggle);
    QCOMPARE(toggle->isChecked(), !initially);
    QCOMPARE(storedBool(ui, key), std::optional(!initially));
    ui.click(toggle);
    QCOMPARE(storedBool(ui, key), std::optional(initially));
}

void TestSettingsScreen::chipsFollowTheirSwitchAndKeepTheChoice() {
    Ui ui;
    SettingsScreen* screen = openSettings(ui);
    QWidget* chips = screen->findChild<QWidget*>(QStringLiteral("chips_buzzerSound"));
    QVERIFY(chips->isVisible());
    auto* airhorn = chips->findChild<Chip*>(QStringLiteral("Airhorn"));
    ui.click(airhorn);
    QVERIFY(airhorn->isChecked());
    // Choosing a chip unchecks the others, so only one sound is chosen at a time.
    QVERIFY(!chips->findChild<Chip*>(QStringLiteral("Buzzer"))->isChecked());
    // The choice must reach both the settings and the audio service.
    QCOMPARE(ui.settings.selectedBuzzerSound, QStringLiteral("airhorn"));
    QCOMPARE(ui.app->audio().selectedBuzzerSound, QStringLiteral("airhorn"));
    // The choice is heard at once.
    auto* sfx = static_cast<FakeAudioPlayer*>(ui.app->audio().sfxPlayer());
    // The preview goes through the effects player, which records each source it is given as a
    // "source:" call.
    QVERIFY(sfx->calls.contains(QStringLiteral("source:asset:audio/airhorn.mp3")));

    // Turning the switch off hides the chips; turning it back on shows them again without
    // resetting the choice.
    ui.click(screen->findChild<Switch*>(QStringLiteral("switch_buzzerSound")));
    QVERIFY(!chips->isVisible());
    ui.click(screen->findChild<Switch*>(QStringLiteral("switch_buzzerSound")));
    QVERIFY(chips->isVisible());
    QVERIFY(airhorn->isChecked()); // the earlier choice, still chosen
    QVERIFY(ui.app->audio().buzzerSoundEnabled);

    ui.click(screen->findChild<Switch*>(QStringLiteral("switch_music")));
    QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("chips_music"))->isVisible());
    QVERIFY(!ui.app->audio().musicEnabled);
    ui.render(QStringLiteral("40_settings_music_off"));
}

void TestSettingsScreen::musicPreviewRunsThreeSeconds() {
    Ui ui;
    SettingsScreen* screen = openSettings(ui);
    AudioService& audio = ui.app->audio();
    // Music is already playing before the preview, yet the test expects silence once the preview
    // ends, not a return to the earlier music.
    runTask(audio.startMusic()); // music was already playing
    ui.click(screen->findChild<Chip*>(QStringLiteral("Quizmusik 2")));
    QVERIFY(musicPlayer(ui)->calls.contains(QStringLiteral("source:asset:audio/quizmusik2.mp3")));
    QVERIFY(audio.isMusicPlaying);
    // 2999 ms and then 1 ms pin the stop to exactly the three-second mark.
    ui.settle(2999);
    QVERIFY(audio.isMusicPlaying);
    ui.settle(1);
    QVERIFY(!audio.isMusicPlaying); // three seconds, then quiet

    // A second chip during a preview: one preview, the second one's three seconds.
    ui.click(screen->findChild<Chip*>(QStringLiteral("Tick Tack 1")));
    // Tick Tack 1 starts at 0 ms and Jeopardy at 1000 ms; after 2500 more ms it is 3500 ms, past
    // the first preview's end at 3000 ms, and music still plays; Jeopardy's own end falls at 1000
    // + 3000 = 4000 ms, reached by the last 500 ms.
    ui.settle(1000);
    ui.click(screen->findChild<Chip*>(QStringLiteral("Jeopardy")));
    ui.settle(2500); // the first preview's end has passed
    QVERIFY(audio.isMusicPlaying);
    QCOMPARE(audio.selectedMusic, QStringLiteral("jeopardy"));
    ui.settle(500);
    QVERIFY(!audio.isMusicPlaying);
    // The settings keep the last chip clicked, not the first.
    QCOMPARE(ui.settings.selectedMusic, QStringLiteral("jeopardy"));
    ui.render(QStringLiteral("41_settings"));
}

void TestSettingsScreen::leavingDuringThePreviewStopsTheMusic() {
    Ui ui;
    SettingsScreen* screen = openSettings(ui);
    ui.click(screen->findChild<Chip*>(QStringLiteral("Tick Tack 2")));
    QVERIFY(ui.app->audio().isMusicPlaying);
    // Leaving the screen stops the preview within 100 ms, before its three seconds are up.
    ui.click(screen->findChild<QWidget*>(QStringLiteral("backButton")));
    ui.settle(100);
    QVERIFY(!ui.app->audio().isMusicPlaying);
    // 5000 ms covers any pending preview end, and nothing starts the music again.
    ui.settle(5000); // the preview's wait ends nowhere
    QVERIFY(!ui.app->audio().isMusicPlaying);
}

void TestSettingsScreen::answerTimerTile() {
    Ui ui;
    SettingsScreen* screen = openSettings(ui);
    QWidget* tile = screen->findChild<QWidget*>(QStringLiteral("timerTile"));
    // The answer timer switch starts off (see its data row), so the tile is hidden.
    QVERIFY(!tile->isVisible()); // off: absent
    ui.click(screen->findChild<Switch*>(QStringLiteral("switch_answerTimer")));
    QVERIFY(tile->isVisible());
    // With no stored value the timer shows 5 seconds.
    QCOMPARE(tile->findChild<QLabel*>(QStringLiteral("timerSubtitle"))->text(), QStringLiteral("5 Sekunden"));
    auto* slider = tile->findChild<QSlider*>(QStringLiteral("timerSlider"));
    QCOMPARE(slider->minimum(), 2);
    QCOMPARE(slider->maximum(), 10);
    // The value is set on the slider directly instead of by a click; settle lets the change reach
    // the settings, both labels and the file.
    slider->setValue(8);
    ui.settle();
    QCOMPARE(ui.settings.answerTimerSeconds, 8);
    QCOMPARE(tile->findChild<QLabel*>(QStringLiteral("timerSubtitle"))->text(), QStringLiteral("8 Sekunden"));
    QCOMPARE(tile->findChild<QLabel*>(QStringLiteral("timerValue"))->text(), QStringLiteral("8s"));
    // As in storedBool, a fresh store shows that 8 was written to disk.
    PreferencesStore fresh(ui.config.preferencesFile());
    QCOMPARE(runTask(fresh.getInstance())->getInt(QStringLiteral("answer_timer_seconds")), std::optional(8));
    ui.render(QStringLiteral("42_settings_timer"));
}

void TestSettingsScreen::programInformation() {
    Ui ui;
    // The version is set before the screen opens so that its label can pick it up.
    QCoreApplication::setApplicationVersion(QStringLiteral(PULTARA_VERSION));
    SettingsScreen* screen = openSettings(ui);
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("versionText"))->text(),
             QStringLiteral("Version ") + QStringLiteral(PULTARA_VERSION));
    // shownAddress drops the scheme prefix and keeps the host part.
    QCOMPARE(SettingsScreen::shownAddress(QStringLiteral("https://www.pultara.example")),
             QStringLiteral("www.pultara.example"));
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("websiteAddress"))->text(),
             SettingsScreen::shownAddress(ui.config.vendorWebsite));
    // The address is underlined to mark it as a link.
    QVERIFY(screen->findChild<QLabel*>(QStringLiteral("websiteAddress"))->font().underline());
    ui.click(screen->findChild<QWidget*>(QStringLiteral("websiteTile")));
    // One click on the tile opens the vendor website exactly once.
    QCOMPARE(ui.urls->opened, QStringList{ui.config.vendorWebsite});
    // The firmware update comes with its own screen; until then there is no button for it.
    QCOMPARE(screen->findChild<QWidget*>(QStringLiteral("firmwareUpdateButton")) != nullptr,
             ui.app->navigator().hasRoute(QStringLiteral("/ota")));
    // Collects the titles of every label named sectionTitle in findChildren order, so the
    // comparison below checks the order of the four sections as well as their names.
    const QStringList sections = [&] {
        QStringList out;
        for (QLabel* l : screen->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            out << l->text();
        return out;
    }();
    QCOMPARE(sections, (QStringList{"AUDIO", "SPIELREGELN", "HANDY-BUZZER", "INFO"}));
}

// QTEST_MAIN supplies main and runs each private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsScreen)
#include "test_settings_screen.moc"
