#pragma once

#include <optional>

#include "platform/clock.h"
#include "utils/widgets.h"

class KlingoraApp;
class QTableWidget;

// What a technician needs when a buzzer misbehaves: every buzzer with its MAC, address,
// battery, last keep-alive and what the link counted for it (keep-alives heard, commands sent,
// of them repeated). It reads only what the link already knows and refreshes every second.
class BuzzerStatusDialog final : public Dialog {
    Q_OBJECT
public:
    BuzzerStatusDialog(KlingoraApp& app, QWidget* parent);
    ~BuzzerStatusDialog() override;

    QTableWidget* table() const { return _table; }
    void refresh();

private:
    KlingoraApp& _app;
    QTableWidget* _table;
    class QLabel* _empty;
    std::optional<Clock::TimerId> _tick;
};
