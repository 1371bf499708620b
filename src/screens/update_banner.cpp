/*
 * Shows a strip offering a newer version, after asking the update service once. The constructor
 * builds the icon, the version and notes labels, a download button and a close button, hides all
 * of them and pins the height at zero. The first showEvent starts _check, which awaits the
 * service. If an update came back and the strip has not been dismissed, _show fills the labels,
 * reveals the children and lifts the height limit. Closing sets _dismissed, which stops both
 * painting and a later _show, and checked is emitted whether or not an update was found.
 */
#include "screens/update_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/url_opener.h"
#include "utils/theme.h"
#include "utils/widgets.h"

UpdateBanner::UpdateBanner(UpdateService& updates, UrlOpener& urls, QWidget* parent)
    : QWidget(parent), _updates(updates), _urls(urls) {
    setObjectName(QStringLiteral("updateBanner"));
    // Visible as a widget (so that it is "shown" and starts its check) but without height
    // until there is something to say.
    setFixedHeight(0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 9);
    row->setSpacing(12);
    row->addWidget(new IconLabel(theme::icon::systemUpdate, 20, theme::kAccent, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    _version = new QLabel(this);
    _version->setObjectName(QStringLiteral("updateVersion"));
    _version->setFont(theme::font(13, QFont::Bold));
    _version->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::kAccent)));
    _notes = new ElidedLabel(this);
    _notes->setObjectName(QStringLiteral("updateNotes"));
    _notes->setFont(theme::font(11));
    _notes->setStyleSheet(QStringLiteral("color: #616161;"));
    texts->addWidget(_version);
    texts->addWidget(_notes);
    row->addLayout(texts, 1);
    auto* download = new Button(QStringLiteral("Herunterladen"), QString(), Button::Style::Filled, theme::kAccent, this);
    download->setObjectName(QStringLiteral("updateDownload"));
    download->setTextPointSize(12);
    download->setPadding(6, 12);
    // Does nothing until a check has stored update info.
    connect(download, &QPushButton::clicked, this, [this] {
        if (_info)
            _urls.open(QUrl(_info->downloadUrl));
    });
    row->addWidget(download);
    auto* close = new IconButton(theme::icon::close, 16, theme::kAccent, QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("updateDismiss"));
    connect(close, &QPushButton::clicked, this, [this] {
        _dismissed = true;
        setFixedHeight(0);
        hide();
    });
    row->addWidget(close);
    // All children start hidden, so the zero-height strip neither shows nor overlaps anything
    // until _show.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->hide();
}

void UpdateBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    _check();
}

QCoro::Task<> UpdateBanner::_check() {
    QPointer<UpdateBanner> self(this);
    UpdateService& updates = _updates;
    const std::optional<UpdateInfo> info = co_await updates.checkForUpdate();
    // The QPointer is checked before any member is touched after resuming.
    if (!self)
        co_return; // the home screen went while the server was asked
    _checked = true;
    if (info && !_dismissed)
        _show(*info);
    emit checked();
}

void UpdateBanner::_show(const UpdateInfo& info) {
    _info = info;
    _version->setText(QStringLiteral("Update verfügbar: v") + info.version);
    _notes->setFullText(info.changelog);
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setVisible(child != _notes || !info.changelog.isEmpty());
    // setFixedHeight(0) set both the minimum and the maximum to zero, so both are reset before the
    // layout can size the strip.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setAccessibleName(_version->text());
    updateGeometry();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    if (!_info || _dismissed)
        return;
    QPainter p(this);
    p.fillRect(rect(), theme::withAlpha(theme::kAccent, 0.12));
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::withAlpha(theme::kAccent, 0.40));
}
