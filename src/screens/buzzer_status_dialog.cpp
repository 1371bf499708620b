/*
 * Shows one table row per buzzer the link knows, filled by refresh(). The constructor builds the
 * table and a "no buzzers" label, then calls refresh on every change signal of the buzzer link and
 * once a second from the app clock, because the age of the last keep-alive grows even when nothing
 * arrives. refresh reuses the table's items and rewrites only text that differs. The destructor
 * cancels the periodic tick through the same clock, so it never fires on a destroyed dialog.
 */
#include "screens/buzzer_status_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/klingora_app.h"
#include "services/buzzer_communication_service.h"
#include "utils/theme.h"

namespace {

// Eight headers. The constructor sizes the table from this list, and refresh builds exactly this
// many cells per row in the same order, so a new column needs both changed. Index 3 (battery)
// onwards is right-aligned.
const QStringList kColumns = {QStringLiteral("Team"),          QStringLiteral("MAC"),       QStringLiteral("IP"),
                              QStringLiteral("Akku"),          QStringLiteral("Letzte Meldung"),
                              QStringLiteral("Meldungen"),     QStringLiteral("Befehle"),   QStringLiteral("Wiederholt")};

} // namespace

BuzzerStatusDialog::BuzzerStatusDialog(KlingoraApp& app, QWidget* parent)
    : Dialog(parent, QStringLiteral("buzzerStatus"), QStringLiteral("Buzzer-Status")), _app(app) {
    setMinimumWidth(860);
    // Starts with no rows; refresh sets the row count from the link's buzzer list.
    _table = new QTableWidget(0, int(kColumns.size()), this);
    _table->setObjectName(QStringLiteral("buzzerStatusTable"));
    _table->setAccessibleName(QStringLiteral("Buzzer-Status"));
    _table->setHorizontalHeaderLabels(kColumns);
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setAlternatingRowColors(true);
    _table->setShowGrid(false);
    _table->horizontalHeader()->setStretchLastSection(false);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the blanket ResizeToContents, so only the team name column takes up spare width.
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _table->setMinimumHeight(260);
    _table->setStyleSheet(QStringLiteral("QTableWidget { border: 1px solid #E0E0E0; border-radius: 6px; background: white;"
                                         " alternate-background-color: #F7F8FC; }"
                                         "QHeaderView::section { background: #2B3A8A; color: white; border: none;"
                                         " padding: 6px 8px; font-weight: bold; }"));
    content()->addWidget(_table);
    _empty = new QLabel(QStringLiteral("Keine Buzzer verbunden"), this);
    _empty->setObjectName(QStringLiteral("buzzerStatusEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    content()->addWidget(_empty);
    addButton(QStringLiteral("Schließen"), Button::Style::Filled, theme::kPrimary, {});
    connect(&app.buzzerLink(), &BuzzerCommunicationService::changed, this, &BuzzerStatusDialog::refresh);
    // The age of the last keep-alive grows without any datagram.
    _tick = app.clock().startPeriodic(1000, this, [this] { refresh(); });
    // First fill, so the dialog shows the current buzzers before any signal or tick arrives.
    refresh();
}

BuzzerStatusDialog::~BuzzerStatusDialog() {
    // Stops the once-a-second refresh. Without it the clock could still call into a deleted
    // dialog.
    if (_tick)
        _app.clock().cancel(*_tick);
}

void BuzzerStatusDialog::refresh() {
    const BuzzerCommunicationService& link = _app.buzzerLink();
    const QDateTime now = _app.clock().now();
    // Shrinking the row count drops the rows of buzzers that left, together with their items. Rows
    // that are added start without items, which the loop below creates.
    _table->setRowCount(int(link.buzzers.size()));
    _table->setVisible(!link.buzzers.isEmpty());
    _empty->setVisible(link.buzzers.isEmpty());
    for (int row = 0; row < link.buzzers.size(); ++row) {
        const BuzzerPtr& b = link.buzzers[row];
        // A buzzer without a known address looks up its counters under an empty string and shows a
        // dash for the IP.
        const QString ip = b->ipAddress.value_or(QString());
        const BuzzerCommunicationService::Counters counted = link.countersFor(ip);
        // Clamped at 0, so a lastSeen later than now shows "vor 0 s" and never a negative age.
        const qint64 age = std::max<qint64>(0, b->lastSeen.secsTo(now));
        const QStringList cells = {b->name,
                                   b->macAddress.value_or(QStringLiteral("–")),
                                   ip.isEmpty() ? QStringLiteral("–") : ip,
                                   b->battery ? QStringLiteral("%1 %").arg(*b->battery) : QStringLiteral("–"),
                                   QStringLiteral("vor %1 s").arg(age),
                                   QString::number(counted.keepAlives),
                                   QString::number(counted.commandsSent),
                                   QString::number(counted.commandsRepeated)};
        for (int column = 0; column < cells.size(); ++column) {
            QTableWidgetItem* item = _table->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                _table->setItem(row, column, item);
            }
            // The text is compared first, so the per-second refresh touches only cells that really
            // changed, mostly the age column.
            if (item->text() != cells[column])
                item->setText(cells[column]);
            // Columns 3 to 7 (battery, age and the three counters) are right-aligned; name, MAC
            // and IP are left-aligned.
            item->setTextAlignment(column >= 3 ? Qt::AlignVCenter | Qt::AlignRight : Qt::AlignVCenter | Qt::AlignLeft);
            // A buzzer silent for more than 10 s: its last keep-alive in the lobby's orange.
            if (column == 4)
                item->setForeground(age > 10 ? QColor(0xFFE65100) : QColor(theme::kDarkText));
            // The battery turns red at 20 % or less: 20 is red, 21 is dark. A buzzer that reports
            // no battery keeps dark text.
            if (column == 3)
                item->setForeground(b->battery && *b->battery <= 20 ? QColor(0xFFD32F2F) : QColor(theme::kDarkText));
        }
        // The item in column 0 always exists here, because the loop above created it. The team
        // colour becomes the icon of the name cell.
        _table->item(row, 0)->setData(Qt::DecorationRole, theme::argb(b->color));
    }
}
