#pragma once

#include <optional>

#include <QWidget>

#include "services/update_service.h"

class ElidedLabel;
class QLabel;
class UrlOpener;

// A gold strip at the top of the home screen when the vendor offers a newer version: the
// version, the change notes, "Herunterladen" and a × that dismisses it. It asks once, the
// first time it is shown, and takes no space otherwise.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    UpdateBanner(UpdateService& updates, UrlOpener& urls, QWidget* parent = nullptr);

    const std::optional<UpdateInfo>& info() const { return _info; }
    bool isDismissed() const { return _dismissed; }
    bool hasChecked() const { return _checked; }

signals:
    // The check has finished (with or without an update).
    void checked();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> _check();
    void _show(const UpdateInfo& info);

    UpdateService& _updates;
    UrlOpener& _urls;
    std::optional<UpdateInfo> _info;
    bool _dismissed = false;
    bool _started = false;
    bool _checked = false;
    QWidget* _strip = nullptr;
    QLabel* _version = nullptr;
    ElidedLabel* _notes = nullptr;
};
