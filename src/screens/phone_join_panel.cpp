/*
 * Builds a strip with a QR label and a column of title, address, PIN and phone count, then keeps
 * it in step with the web buzzer host. refresh runs once at construction and again on every
 * changed signal. Each call reads the host's state anew. The only state kept between calls is the
 * URL the current QR image was made for, so the image is not redrawn on every change.
 */
#include "screens/phone_join_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "app/web_buzzer_host.h"
#include "utils/qr_code.h"
#include "utils/theme.h"

PhoneJoinPanel::PhoneJoinPanel(KlingoraApp& app, QWidget* parent) : QWidget(parent), _app(app) {
    setObjectName(QStringLiteral("phoneJoinPanel"));
    // A plain QWidget subclass paints no style-sheet background, such as the one set by the id
    // selector below, unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#phoneJoinPanel { background: #E8EAF6; border-bottom: 1px solid #C5CAE9; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(14);
    _qr = new QLabel(this);
    _qr->setObjectName(QStringLiteral("phoneQrCode"));
    _qr->setAccessibleName(QStringLiteral("QR-Code der Buzzer-Seite"));
    row->addWidget(_qr, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Handys als Buzzer"), this);
    title->setFont(theme::font(12, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #1A1A2E;"));
    _address = new QLabel(this);
    _address->setObjectName(QStringLiteral("phoneAddress"));
    _address->setWordWrap(true);
    // Lets the address be selected with the mouse and copied, for typing it on a device that
    // cannot scan.
    _address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _address->setFont(theme::font(10.5));
    _pin = new QLabel(this);
    _pin->setObjectName(QStringLiteral("phonePin"));
    _pin->setFont(theme::font(16, QFont::Bold));
    _pin->setStyleSheet(QStringLiteral("color: #2B3A8A;"));
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("phoneCount"));
    _count->setFont(theme::font(10));
    _count->setStyleSheet(QStringLiteral("color: #616161;"));
    texts->addWidget(title);
    texts->addWidget(_address);
    texts->addWidget(_pin);
    texts->addWidget(_count);
    row->addLayout(texts, 1);
    // `this` is the connection's context, so the connection ends when the panel is destroyed.
    connect(&_app.webBuzzers(), &WebBuzzerHost::changed, this, &PhoneJoinPanel::refresh);
    // Fills the labels right away instead of waiting for the host's next change.
    refresh();
}

void PhoneJoinPanel::refresh() {
    WebBuzzerHost& host = _app.webBuzzers();
    WebBuzzerServer* server = host.server();
    // Visibility follows the switch alone. The labels are still updated while hidden, so they are
    // current when the panel appears.
    setVisible(host.enabled());
    // With no server, only the address label stays visible and holds the host's problem text.
    // Clearing _shownUrl makes the QR image be rebuilt when a server appears again, even at the
    // same URL.
    if (!server) {
        _qr->hide();
        _pin->hide();
        _count->hide();
        _address->setText(host.problem());
        _shownUrl.clear();
        return;
    }
    const QString url = server->pageUrl().toString();
    // refresh also runs when, for example, a phone joins. The QR image is regenerated only when
    // the address itself differs.
    if (url != _shownUrl) {
        _shownUrl = url;
        _qr->setPixmap(QPixmap::fromImage(qrCodeImage(url, 3)));
    }
    _qr->show();
    _pin->show();
    _count->show();
    _address->setText(QStringLiteral("QR-Code scannen oder im Browser öffnen: ") + url);
    _pin->setText(QStringLiteral("PIN ") + server->pin());
    _count->setText(QStringLiteral("%1 von 64 Handys dabei").arg(server->phoneCount()));
}
