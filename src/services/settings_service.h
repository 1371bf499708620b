#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class PreferencesStore;

// The twelve user settings that shape sound and game rules. Every setter keeps the value in
// memory, notifies, and saves the whole record in the background.
class SettingsService final : public QObject {
    Q_OBJECT
public:
    explicit SettingsService(PreferencesStore& prefs, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsService)

    QCoro::Task<> load();

    bool buzzerSoundEnabled = true;
    QString selectedBuzzerSound = QStringLiteral("buzzer");
    bool musicEnabled = true;
    QString selectedMusic = QStringLiteral("jeopardy");
    bool lockAfterWrong = false;
    bool resultColorEnabled = true;
    bool reviewSoundEnabled = true;
    bool allowNegativePoints = true;
    bool revealOnWrong = false;
    bool showAnswersOnDemand = false;
    bool answerTimerEnabled = false;
    int answerTimerSeconds = 5;

    void setBuzzerSoundEnabled(bool value);
    void setSelectedBuzzerSound(const QString& value);
    void setMusicEnabled(bool value);
    void setSelectedMusic(const QString& value);
    void setLockAfterWrong(bool value);
    void setResultColorEnabled(bool value);
    void setReviewSoundEnabled(bool value);
    void setAllowNegativePoints(bool value);
    void setRevealOnWrong(bool value);
    void setShowAnswersOnDemand(bool value);
    void setAnswerTimerEnabled(bool value);
    void setAnswerTimerSeconds(int value);

    // The save started by the last setter; tests and shutdown may await it.
    QCoro::Task<> _save();

signals:
    void changed();

private:
    template <typename T>
    void _apply(T& field, T value);

    PreferencesStore& _prefs;
};
