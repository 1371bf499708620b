/*
 * Holds the twelve settings as public fields and stores each one under a fixed preference key.
 * load fills every field from the store, using the same defaults as the header's initializers for
 * missing keys, and emits changed once. Every setter goes through _apply, which assigns the value,
 * notifies listeners and starts a background save of the whole record in a single setValues call.
 * Each save reads the fields only after the store instance is ready, so it writes the values
 * current at that moment.
 */
#include "services/settings_service.h"

#include <QDebug>

#include "platform/preferences_store.h"

namespace keys {
// These strings are the stored format. Renaming one makes load miss the old value and fall back to
// the default.
const QString buzzerSoundEnabled = QStringLiteral("buzzer_sound_enabled");
const QString selectedBuzzerSound = QStringLiteral("selected_buzzer_sound");
const QString musicEnabled = QStringLiteral("music_enabled");
const QString selectedMusic = QStringLiteral("selected_music");
const QString lockAfterWrong = QStringLiteral("lock_after_wrong");
const QString resultColorEnabled = QStringLiteral("result_color_enabled");
const QString reviewSoundEnabled = QStringLiteral("review_sound_enabled");
const QString allowNegativePoints = QStringLiteral("allow_negative_points");
const QString revealOnWrong = QStringLiteral("reveal_on_wrong");
const QString showAnswersOnDemand = QStringLiteral("show_answers_on_demand");
const QString answerTimerEnabled = QStringLiteral("answer_timer_enabled");
const QString answerTimerSeconds = QStringLiteral("answer_timer_seconds");
} // namespace keys

SettingsService::SettingsService(PreferencesStore& prefs, QObject* parent) : QObject(parent), _prefs(prefs) {}

QCoro::Task<> SettingsService::load() {
    PreferencesStore* p = co_await _prefs.getInstance();
    // value_or supplies the default only when the store has nothing for the key. On a first run,
    // for example, answerTimerSeconds is 5.
    buzzerSoundEnabled = p->getBool(keys::buzzerSoundEnabled).value_or(true);
    selectedBuzzerSound = p->getString(keys::selectedBuzzerSound).value_or(QStringLiteral("buzzer"));
    musicEnabled = p->getBool(keys::musicEnabled).value_or(true);
    selectedMusic = p->getString(keys::selectedMusic).value_or(QStringLiteral("jeopardy"));
    lockAfterWrong = p->getBool(keys::lockAfterWrong).value_or(false);
    resultColorEnabled = p->getBool(keys::resultColorEnabled).value_or(true);
    reviewSoundEnabled = p->getBool(keys::reviewSoundEnabled).value_or(true);
    allowNegativePoints = p->getBool(keys::allowNegativePoints).value_or(true);
    revealOnWrong = p->getBool(keys::revealOnWrong).value_or(false);
    showAnswersOnDemand = p->getBool(keys::showAnswersOnDemand).value_or(false);
    answerTimerEnabled = p->getBool(keys::answerTimerEnabled).value_or(false);
    answerTimerSeconds = p->getInt(keys::answerTimerSeconds).value_or(5);
    // changed is emitted even when nothing was stored, so listeners refresh once after loading.
    emit changed();
}

QCoro::Task<> SettingsService::_save() {
    PreferencesStore* p = co_await _prefs.getInstance();
    // One write of the preferences file for the whole record. (A named list: GCC 12 cannot
    // take an initializer list inside a co_await expression.)
    QList<QPair<QString, QVariant>> values{
        {keys::buzzerSoundEnabled, QVariant(buzzerSoundEnabled)},
        {keys::selectedBuzzerSound, QVariant(selectedBuzzerSound)},
        {keys::musicEnabled, QVariant(musicEnabled)},
        {keys::selectedMusic, QVariant(selectedMusic)},
        {keys::lockAfterWrong, QVariant(lockAfterWrong)},
        {keys::resultColorEnabled, QVariant(resultColorEnabled)},
        {keys::reviewSoundEnabled, QVariant(reviewSoundEnabled)},
        {keys::allowNegativePoints, QVariant(allowNegativePoints)},
        {keys::revealOnWrong, QVariant(revealOnWrong)},
        {keys::showAnswersOnDemand, QVariant(showAnswersOnDemand)},
        {keys::answerTimerEnabled, QVariant(answerTimerEnabled)},
        {keys::answerTimerSeconds, QVariant(answerTimerSeconds)},
    };
    // All twelve pairs go to the store in one call; the list is moved because it is not used
    // afterwards.
    co_await p->setValues(std::move(values));
}

template <typename T>
void SettingsService::_apply(T& field, T value) {
    // The old value is not compared, so setting the same value again still emits and saves.
    field = std::move(value);
    emit changed();
    // Nobody waits for this save; a failure would otherwise vanish without a trace.
    [](SettingsService* self) -> QCoro::Task<> {
        try {
            co_await self->_save();
        } catch (const std::exception& e) {
            // Only std::exception is caught here and logged.
            qWarning().noquote() << "[Settings] Save failed:" << e.what();
        }
    }(this);
}

// Each setter forwards to _apply; the QString setters copy their argument into _apply's by-value
// parameter.
void SettingsService::setBuzzerSoundEnabled(bool value) { _apply(buzzerSoundEnabled, value); }
void SettingsService::setSelectedBuzzerSound(const QString& value) { _apply(selectedBuzzerSound, value); }
void SettingsService::setMusicEnabled(bool value) { _apply(musicEnabled, value); }
void SettingsService::setSelectedMusic(const QString& value) { _apply(selectedMusic, value); }
void SettingsService::setLockAfterWrong(bool value) { _apply(lockAfterWrong, value); }
void SettingsService::setResultColorEnabled(bool value) { _apply(resultColorEnabled, value); }
void SettingsService::setReviewSoundEnabled(bool value) { _apply(reviewSoundEnabled, value); }
void SettingsService::setAllowNegativePoints(bool value) { _apply(allowNegativePoints, value); }
void SettingsService::setRevealOnWrong(bool value) { _apply(revealOnWrong, value); }
void SettingsService::setShowAnswersOnDemand(bool value) { _apply(showAnswersOnDemand, value); }
void SettingsService::setAnswerTimerEnabled(bool value) { _apply(answerTimerEnabled, value); }
void SettingsService::setAnswerTimerSeconds(int value) { _apply(answerTimerSeconds, value); }
