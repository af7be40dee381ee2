/*
 * Searches a serial line or a TCP address for devices and lets the user connect to one that
 * answered. The form's fields become a scan request, which updatePlan() previews and startScan()
 * hands to the session. Progress, findings and dubious settings come back as signals from the bus
 * scan, the end from the session. Table rows carry an index into m_findings, so connecting and the
 * buttons depend on that index and not on the row's place. While a scan runs the form is locked,
 * and it is read anew from the current connection when the window is shown idle.
 */
#include "gui/scan_window.h"

#include "device/device.h"
#include "device/scan_session.h"
#include "gui/file_dialogs.h"
#include "gui/whole_spin_box.h"
#include "modbus/async_modbus.h"
#include "modbus/link_settings.h"
#include "modbus/serial_ports.h"
#include "support/file_save.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace gui {

namespace {

namespace scan = device::scan;

// Which finding a row shows: its index into the window's findings, -1 for a dubious setting.
constexpr int FINDING_ROLE = Qt::UserRole;
// What a port item stands for, apart from its text: the system location or the stable name. It
// equals FINDING_ROLE in value, which does no harm as the two are used on different widgets.
constexpr int PORT_ROLE = Qt::UserRole;

// "40 с", "2 мин 5 с"
QString durationText(double seconds)
{
    // Rounds up, so a remaining time is never understated: 0.2 gives 1 s, 59.5 gives 60 and so "1
    // мин 0 с". A negative estimate shows as 0.
    const int whole = qMax(0, qCeil(seconds));
    if (whole < 60)
        return ScanWindow::tr("%1 с").arg(whole);
    return ScanWindow::tr("%1 мин %2 с").arg(whole / 60).arg(whole % 60);
}

// Any letter other than E and O reads as no parity.
QString parityName(char parity)
{
    switch (parity) {
    case 'E':
        return ScanWindow::tr("чётная (E)");
    case 'O':
        return ScanWindow::tr("нечётная (O)");
    default:
        break;
    }
    return ScanWindow::tr("нет (N)");
}

} // namespace

ScanWindow::ScanWindow(modbus::AsyncModbus &client, device::Device &device, QWidget *parent,
                       Qt::WindowFlags flags)
    : QWidget(parent, flags), m_client(client), m_device(device),
      m_session(new device::ScanSession(client, device, this))
{
    setWindowTitle(tr("Поиск устройств"));
    // The widgets must exist before the scan's signals are connected and before
    // readCurrentConnection() fills them.
    buildUi();
    connect(&m_session->busScan(), &device::BusScan::progressed, this, &ScanWindow::handleProgress);
    connect(&m_session->busScan(), &device::BusScan::found, this, &ScanWindow::handleFound);
    connect(&m_session->busScan(), &device::BusScan::dubiousFound, this,
            &ScanWindow::handleDubious);
    // The end is taken from the session, not from the bus scan, since handleFinished() also
    // announces that the program's own link is back.
    connect(m_session, &device::ScanSession::finished, this, &ScanWindow::handleFinished);
    readCurrentConnection();
}

ScanWindow::~ScanWindow() = default;

void ScanWindow::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *settings = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(buildLinkBox());
    left->addWidget(buildRangeBox());
    left->addStretch();
    settings->addLayout(left);
    settings->addWidget(buildLineBox(), 1);
    layout->addLayout(settings);
    m_planL = new QLabel(this);
    layout->addWidget(m_planL);
    auto *progress = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progressL = new QLabel(this);
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_progressL, 2);
    layout->addLayout(progress);
    layout->addWidget(buildResultBox(), 1);
    // The first complete plan: earlier calls made while the boxes were being built returned at
    // once, as the list or the label was still missing.
    updatePlan();
    updateButtons();
}

QWidget *ScanWindow::buildLinkBox()
{
    auto *box = new QGroupBox(tr("Подключение"), this);
    auto *form = new QFormLayout(box);
    m_transportCB = new QComboBox(box);
    m_transportCB->setObjectName(QStringLiteral("transportCB"));
    m_transportCB->addItem(tr("RTU (последовательный порт)"), int(modbus::ConnectionType::Rtu));
    m_transportCB->addItem(QStringLiteral("TCP"), int(modbus::ConnectionType::Tcp));
    form->addRow(tr("Тип"), m_transportCB);

    // Page 0 is the serial port and page 1 is TCP; handleTransportChanged() picks them by these
    // numbers, so the order of the addWidget calls matters.
    m_linkStack = new QStackedWidget(box);
    auto *serial = new QWidget(m_linkStack);
    auto *serialRow = new QHBoxLayout(serial);
    serialRow->setContentsMargins(0, 0, 0, 0);
    m_portCB = new QComboBox(serial);
    m_portCB->setObjectName(QStringLiteral("portCB"));
    // Editable, so that a port the system does not list can be typed; chosenPort() tells the two
    // cases apart.
    m_portCB->setEditable(true);
    m_portCB->setMinimumContentsLength(24);
    auto *refresh = new QPushButton(tr("Обновить"), serial);
    connect(refresh, &QPushButton::clicked, this, [this] { fillPorts(m_portCB->currentText()); });
    serialRow->addWidget(m_portCB, 1);
    serialRow->addWidget(refresh);
    m_linkStack->addWidget(serial);

    auto *tcp = new QWidget(m_linkStack);
    auto *tcpRow = new QHBoxLayout(tcp);
    tcpRow->setContentsMargins(0, 0, 0, 0);
    m_hostLE = new QLineEdit(tcp);
    m_hostLE->setObjectName(QStringLiteral("hostLE"));
    m_tcpPortSB = new WholeSpinBox(tcp);
    m_tcpPortSB->setObjectName(QStringLiteral("tcpPortSB"));
    m_tcpPortSB->setRange(modbus::TCP_PORT_RANGE.min, modbus::TCP_PORT_RANGE.max);
    tcpRow->addWidget(m_hostLE, 1);
    tcpRow->addWidget(new QLabel(tr("порт"), tcp));
    tcpRow->addWidget(m_tcpPortSB);
    m_linkStack->addWidget(tcp);
    m_linkL = new QLabel(box);
    form->addRow(m_linkL, m_linkStack);
    // Connected only after the items are in: the first addItem moves the index from -1 to 0, and
    // the handler would then use m_lineBox and the address fields before they are built.
    connect(m_transportCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ScanWindow::handleTransportChanged);
    return box;
}

QWidget *ScanWindow::buildLineBox()
{
    auto *box = new QGroupBox(tr("Параметры линии"), this);
    m_lineBox = box;
    auto *layout = new QVBoxLayout(box);
    m_baudsBox = new QWidget(box);
    // The layout installs itself on m_baudsBox. It stays empty here; addBaudBox() fills it once
    // the current rate is known.
    new QGridLayout(m_baudsBox);
    layout->addWidget(new QLabel(tr("Скорости, бит/с:"), box));
    layout->addWidget(m_baudsBox);
    auto *letters = new QHBoxLayout;
    letters->addWidget(new QLabel(tr("Чётность:"), box));
    for (const char parity : scan::PARITIES) {
        auto *check = new QCheckBox(parityName(parity), box);
        // Set before the connect, so building the box does not set off updatePlan().
        check->setChecked(true);
        connect(check, &QCheckBox::toggled, this, &ScanWindow::updatePlan);
        m_parityCBs.emplace_back(parity, check);
        letters->addWidget(check);
    }
    letters->addSpacing(12);
    letters->addWidget(new QLabel(tr("Стоповые биты:"), box));
    for (const std::uint8_t stops : {std::uint8_t(1), std::uint8_t(2)}) {
        auto *check = new QCheckBox(QString::number(stops), box);
        // One stop bit is the starting choice; readCurrentConnection() adds two when the current
        // link uses it.
        check->setChecked(stops == 1);
        connect(check, &QCheckBox::toggled, this, &ScanWindow::updatePlan);
        m_stopBitsCBs.emplace_back(stops, check);
        letters->addWidget(check);
    }
    letters->addStretch();
    layout->addLayout(letters);
    layout->addWidget(new QLabel(tr("Порядок проверки:"), box));
    m_orderLW = new QListWidget(box);
    m_orderLW->setObjectName(QStringLiteral("orderLW"));
    m_orderLW->setFlow(QListView::LeftToRight);
    m_orderLW->setWrapping(true);
    // The list only shows the order. handleProgress() still moves its current row during a scan.
    m_orderLW->setSelectionMode(QAbstractItemView::NoSelection);
    m_orderLW->setSpacing(2);
    m_orderLW->setMaximumHeight(110);
    layout->addWidget(m_orderLW, 1);
    return box;
}

// Places the boxes five to a row, by the number already there: the sixth has index 5 and goes to
// row 1, column 0. The index must be taken before the new box joins m_baudCBs.
void ScanWindow::addBaudBox(std::int32_t baud, bool checked)
{
    auto *grid = static_cast<QGridLayout *>(m_baudsBox->layout());
    auto *check = new QCheckBox(QString::number(baud), m_baudsBox);
    check->setChecked(checked);
    connect(check, &QCheckBox::toggled, this, &ScanWindow::updatePlan);
    const int index = int(m_baudCBs.size());
    grid->addWidget(check, index / 5, index % 5);
    m_baudCBs.emplace_back(baud, check);
}

QWidget *ScanWindow::buildRangeBox()
{
    auto *box = new QGroupBox(tr("Адреса и ожидание"), this);
    auto *form = new QFormLayout(box);
    auto *range = new QHBoxLayout;
    m_firstSB = new WholeSpinBox(box);
    m_lastSB = new WholeSpinBox(box);
    m_firstSB->setObjectName(QStringLiteral("firstSB"));
    m_lastSB->setObjectName(QStringLiteral("lastSB"));
    for (WholeSpinBox *spin : {m_firstSB, m_lastSB}) {
        spin->setRange(modbus::RTU_SLAVE_ID_RANGE.min, modbus::RTU_SLAVE_ID_RANGE.max);
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &ScanWindow::updatePlan);
    }
    // The signal is already connected, so this may call updatePlan(); that returns early because
    // buildLineBox() has not made m_orderLW yet.
    m_lastSB->setValue(modbus::RTU_SLAVE_ID_RANGE.max);
    range->addWidget(m_firstSB);
    range->addWidget(new QLabel(QStringLiteral("—"), box));
    range->addWidget(m_lastSB);
    range->addStretch();
    form->addRow(tr("Адреса"), range);
    m_stopAtFirstCB = new QCheckBox(tr("остановиться на первом"), box);
    form->addRow(QString(), m_stopAtFirstCB);
    // The timings of the last scan that started, as startScan() saved them.
    const scan::Timing stored = scan::Timing::load();
    m_turnaroundSB = new WholeSpinBox(box);
    m_turnaroundSB->setObjectName(QStringLiteral("turnaroundSB"));
    m_turnaroundSB->setRange(scan::TIMING_MS_RANGE.min, scan::TIMING_MS_RANGE.max);
    m_turnaroundSB->setSuffix(tr(" мс"));
    m_turnaroundSB->setValue(stored.turnaroundMs);
    m_turnaroundSB->setToolTip(tr("Сколько устройство думает, прежде чем ответить; прибавляется "
                                  "ко времени запроса и ответа на линии"));
    form->addRow(tr("Запас на ответ"), m_turnaroundSB);
    m_extraLatencySB = new WholeSpinBox(box);
    m_extraLatencySB->setObjectName(QStringLiteral("extraLatencySB"));
    m_extraLatencySB->setRange(scan::TIMING_MS_RANGE.min, scan::TIMING_MS_RANGE.max);
    m_extraLatencySB->setSuffix(tr(" мс"));
    m_extraLatencySB->setValue(stored.extraLatencyMs);
    m_extraLatencySB->setToolTip(tr("Задержка адаптера USB или шлюза сверх этого: увеличьте, "
                                    "если ответы приходят позже тайм-аута"));
    form->addRow(tr("Дополнительная задержка"), m_extraLatencySB);
    // Connected after the stored values are set, so that loading them does not count as a change
    // by the user.
    for (WholeSpinBox *spin : {m_turnaroundSB, m_extraLatencySB})
        connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, &ScanWindow::updatePlan);
    connect(m_stopAtFirstCB, &QCheckBox::toggled, this, &ScanWindow::updatePlan);
    return box;
}

QWidget *ScanWindow::buildResultBox()
{
    auto *box = new QGroupBox(tr("Найдено"), this);
    auto *layout = new QVBoxLayout(box);
    m_resultTW = new QTableWidget(0, ColumnCount, box);
    m_resultTW->setObjectName(QStringLiteral("resultTW"));
    m_resultTW->setHorizontalHeaderLabels(
        {tr("Адрес"), tr("Параметры линии"), tr("Устройство"), tr("Ответ")});
    m_resultTW->horizontalHeader()->setStretchLastSection(true);
    m_resultTW->horizontalHeader()->setMinimumSectionSize(60);
    m_resultTW->verticalHeader()->hide();
    m_resultTW->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultTW->setSelectionMode(QAbstractItemView::SingleSelection);
    m_resultTW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultTW->setMinimumHeight(220);
    m_resultTW->resizeColumnsToContents();
    // A new selection may be a device or a dubious setting, and only a device can be connected to.
    connect(m_resultTW, &QTableWidget::itemSelectionChanged, this, &ScanWindow::updateButtons);
    connect(m_resultTW, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { connectToRow(row); });
    layout->addWidget(m_resultTW, 1);
    m_statusL = new QLabel(box);
    m_statusL->setObjectName(QStringLiteral("statusL"));
    m_statusL->setWordWrap(true);
    layout->addWidget(m_statusL);

    auto *buttons = new QHBoxLayout;
    m_startB = new QPushButton(tr("Начать поиск"), box);
    m_startB->setObjectName(QStringLiteral("startB"));
    m_connectB = new QPushButton(tr("Подключиться"), box);
    m_connectB->setObjectName(QStringLiteral("connectB"));
    m_saveB = new QPushButton(tr("Сохранить..."), box);
    m_saveB->setObjectName(QStringLiteral("saveB"));
    auto *close = new QPushButton(tr("Закрыть"), box);
    buttons->addWidget(m_startB);
    buttons->addStretch();
    buttons->addWidget(m_connectB);
    buttons->addWidget(m_saveB);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_startB, &QPushButton::clicked, this, &ScanWindow::handleStartStop);
    connect(m_connectB, &QPushButton::clicked, this,
            [this] { connectToRow(m_resultTW->currentRow()); });
    connect(m_saveB, &QPushButton::clicked, this, &ScanWindow::handleSave);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    return box;
}

// Brings the form in line with the connection the program has now. It runs at construction and
// each time the window is shown idle, so the rate and stop bit boxes go back to their defaults
// then, while the parity boxes keep what the user chose.
void ScanWindow::readCurrentConnection()
{
    m_current = m_client.settings();
    // Before the first connection the client has applied nothing: the stored settings say more.
    if (m_current.baud == 0)
        m_current = modbus::LinkSettings::load().link;
    m_currentSlave = m_device.slaveId();
    // Looked up by the stored enum value, so the order of the items in the box is free.
    m_transportCB->setCurrentIndex(m_transportCB->findData(int(m_current.connectionType)));
    fillPorts(QString::fromStdString(m_current.serialPort));
    m_hostLE->setText(QString::fromStdString(m_current.tcpAddress));
    m_tcpPortSB->setValue(m_current.tcpPort);
    // Every standard rate is tried, and the current one beside them.
    for (const auto &entry : m_baudCBs)
        delete entry.second;
    // The pointers above are dead after the delete, so the list is emptied before addBaudBox()
    // counts it for grid places.
    m_baudCBs.clear();
    // The standard rates in reverse; a current rate that is not among them goes in front, so that
    // lineOrder() can find it among the combinations.
    std::vector<std::int32_t> bauds(scan::STANDARD_BAUDS.rbegin(), scan::STANDARD_BAUDS.rend());
    if (std::find(bauds.begin(), bauds.end(), m_current.baud) == bauds.end())
        bauds.insert(bauds.begin(), m_current.baud);
    for (const std::int32_t baud : bauds)
        addBaudBox(baud, true);
    // With 2 stop bits in use both boxes are ticked, with 1 only the first.
    for (const auto &[stops, check] : m_stopBitsCBs)
        check->setChecked(stops == 1 || stops == m_current.stopBits);
    // Called outright because setCurrentIndex above emits nothing when the transport is unchanged,
    // and the page, the address limit and the plan must still be set.
    handleTransportChanged();
}

// A port's system name and its stable one both: a profile or setting that holds the stable
// name finds the adapter whatever ttyUSB it comes back as.
void ScanWindow::fillPorts(const QString &current)
{
    m_portCB->clear();
    for (const modbus::SerialPort &port : modbus::serialPorts()) {
        // The text may carry a description, the item's data is the bare location. Code that needs
        // the port must read the data.
        const QString text = port.description.isEmpty()
                                 ? port.location
                                 : QStringLiteral("%1 — %2").arg(port.location, port.description);
        m_portCB->addItem(text, port.location);
        if (!port.stableName.isEmpty()) {
            m_portCB->addItem(port.stableName, port.stableName);
            // The stable name does not say which port it is at present, so the tooltip gives the
            // location.
            m_portCB->setItemData(m_portCB->count() - 1, port.location, Qt::ToolTipRole);
        }
    }
    // Searches the data, not the shown text, so both a location and a stable name are found.
    const int at = m_portCB->findData(current, PORT_ROLE);
    if (at >= 0)
        m_portCB->setCurrentIndex(at);
    else if (!current.isEmpty()) {
        // A port that is not there now, such as an unplugged adapter, is still offered, so that
        // opening the window does not quietly replace the configured port with another.
        m_portCB->insertItem(0, current, current);
        m_portCB->setCurrentIndex(0);
    }
}

modbus::ConnectionType ScanWindow::transport() const
{
    return modbus::ConnectionType(m_transportCB->currentData().toInt());
}

// Gives the item's data when the text is that of the current item, otherwise the typed text. The
// comparison is needed because typing in an editable box leaves the index where it was: with the
// item "COM3 — USB" current and "COM7" typed, the index still points to COM3, but the result is
// "COM7".
std::string ScanWindow::chosenPort() const
{
    const int at = m_portCB->currentIndex();
    if (at >= 0 && m_portCB->itemText(at) == m_portCB->currentText())
        return m_portCB->itemData(at, PORT_ROLE).toString().toStdString();
    return m_portCB->currentText().trimmed().toStdString();
}

void ScanWindow::handleTransportChanged()
{
    const bool rtu = transport() == modbus::ConnectionType::Rtu;
    m_linkStack->setCurrentIndex(rtu ? 0 : 1);
    m_linkL->setText(rtu ? tr("Порт") : tr("Адрес"));
    // Rates, parity and stop bits mean nothing over TCP, and request() leaves them out there.
    m_lineBox->setEnabled(rtu);
    const modbus::SettingRange range = modbus::slaveIdRange(transport());
    // Only the upper limit depends on the transport. Lowering it makes Qt clamp a larger address
    // to the new maximum.
    for (WholeSpinBox *spin : {m_firstSB, m_lastSB})
        spin->setMaximum(range.max);
    updatePlan();
}

// Starts from a copy of m_current, so settings that have no field in the link box keep their
// present values. The line settings to try are not set here but go into the request's lines.
modbus::Settings ScanWindow::baseLink() const
{
    modbus::Settings link = m_current;
    link.connectionType = transport();
    link.serialPort = chosenPort();
    link.tcpAddress = m_hostLE->text().trimmed().toStdString();
    link.tcpPort = m_tcpPortSB->value();
    return link;
}

// Reads the form into a request without changing anything, so the preview and the real scan come
// from the same code. The address and line settings in use are passed to the ordering functions
// along with the chosen ones.
scan::Request ScanWindow::request() const
{
    scan::Request request;
    request.link = baseLink();
    request.timing.turnaroundMs = m_turnaroundSB->value();
    request.timing.extraLatencyMs = m_extraLatencySB->value();
    request.stopAtFirst = m_stopAtFirstCB->isChecked();
    request.addresses = scan::addressOrder(
        scan::addressRange(m_firstSB->value(), m_lastSB->value()), m_currentSlave);
    // Over TCP the lines stay empty; callers must count that as one setting, not as none.
    if (transport() != modbus::ConnectionType::Rtu)
        return request;
    // Collects the values of the ticked boxes in the order they were added. Generic, because
    // rates, parities and stop bits are kept as pairs of different value types.
    const auto checked = [](const auto &boxes) {
        std::vector<std::decay_t<decltype(boxes.front().first)>> values;
        for (const auto &[value, check] : boxes)
            if (check->isChecked())
                values.push_back(value);
        return values;
    };
    request.lines = scan::lineOrder(
        scan::combinations(checked(m_baudCBs), checked(m_parityCBs), checked(m_stopBitsCBs)),
        scan::LineSetting::of(m_current));
    return request;
}

void ScanWindow::updatePlan()
{
    // Covers calls made during building, and keeps the list as it is during a scan, since
    // handleProgress() uses its rows as setting indexes.
    if (!m_orderLW || !m_planL || isScanning())
        return;
    const scan::Request planned = request();
    m_order = planned.lines;
    m_orderLW->clear();
    const scan::LineSetting current = scan::LineSetting::of(m_current);
    for (const scan::LineSetting &line : m_order) {
        // Marked only if the connection in use is itself serial: under a TCP connection,
        // m_current's line values are not settings in use.
        const bool isCurrent =
            line == current && m_current.connectionType == modbus::ConnectionType::Rtu;
        m_orderLW->addItem(isCurrent ? tr("%1 (текущие)").arg(line.text()) : line.text());
    }
    const bool tcp = transport() == modbus::ConnectionType::Tcp;
    // The empty list of a TCP plan counts as one pass over the addresses; an empty serial list
    // means that a group of boxes has nothing ticked.
    const int settings = tcp ? 1 : int(planned.lines.size());
    if (planned.addresses.empty() || settings == 0) {
        m_planL->setText(tr("Выберите хотя бы одну скорость, чётность и адрес."));
    } else {
        m_planL->setText(tr("Адресов: %1, параметров линии: %2; поиск займёт не больше %3.")
                             .arg(planned.addresses.size())
                             .arg(settings)
                             .arg(durationText(scan::worstCaseSeconds(planned))));
    }
    updateButtons();
}

// Asks the session instead of keeping a flag here, so the two cannot disagree.
bool ScanWindow::isScanning() const
{
    return m_session && m_session->isRunning();
}

// What is typed counts: a field would otherwise scan with its last value, unseen.
QString ScanWindow::typedRefusal() const
{
    // The TCP port is checked only when TCP is chosen, so a bad entry on the hidden page does not
    // block a serial scan. The first refusal found is returned with its field's name; an empty
    // string means that all fields in use are valid.
    const bool tcp = transport() == modbus::ConnectionType::Tcp;
    const struct
    {
        const WholeSpinBox *field;
        QString name;
        bool used;
    } fields[] = {
        {m_tcpPortSB, tr("Порт TCP"), tcp},
        {m_firstSB, tr("Первый адрес"), true},
        {m_lastSB, tr("Последний адрес"), true},
        {m_turnaroundSB, tr("Запас на ответ"), true},
        {m_extraLatencySB, tr("Дополнительная задержка"), true},
    };
    for (const auto &f : fields) {
        const QString refusal = f.used ? f.field->refusal() : QString();
        if (!refusal.isEmpty())
            return QStringLiteral("%1: %2").arg(f.name, refusal);
    }
    return QString();
}

// Returns true once the session has taken the request. Each refusal comes before anything is
// cleared, so the table and summary of the previous scan survive a start that fails.
bool ScanWindow::startScan()
{
    // Has to precede request(), which reads the numeric values and would not notice an invalid
    // text.
    const QString refused = typedRefusal();
    if (!refused.isEmpty()) {
        m_statusL->setText(refused);
        return false;
    }
    const scan::Request planned = request();
    const bool rtu = transport() == modbus::ConnectionType::Rtu;
    if (planned.addresses.empty() || (rtu && planned.lines.empty())) {
        m_statusL->setText(tr("Выберите хотя бы одну скорость, чётность и адрес."));
        return false;
    }
    if (!m_session->start(planned))
        return false;
    // Saved only for a scan that did start; buildRangeBox() loads these values again.
    planned.timing.save();
    m_summary = {};
    m_findings.clear();
    // Holds pointers to table items, which setRowCount(0) deletes, so it has to be emptied
    // together with the table.
    m_dubiousRows.clear();
    m_resultTW->setRowCount(0);
    // One step per address and line setting: 10 addresses with 6 settings give 60, and over TCP
    // 10. handleProgress() later sets the total the scan reports.
    m_progress->setRange(0, int(planned.addresses.size()) * (rtu ? int(planned.lines.size()) : 1));
    m_progress->setValue(0);
    m_progressL->setText(tr("Связь программы приостановлена на время поиска..."));
    m_statusL->clear();
    setScanning(true);
    return true;
}

// Locks or frees the form. Disabling m_linkStack and m_lineBox covers the fields inside them; the
// address and timing fields are listed singly.
void ScanWindow::setScanning(bool scanning)
{
    for (QWidget *field : std::initializer_list<QWidget *>{m_transportCB, m_linkStack, m_lineBox,
                                                           m_firstSB, m_lastSB, m_stopAtFirstCB,
                                                           m_turnaroundSB, m_extraLatencySB})
        field->setEnabled(!scanning);
    // The loop above has just enabled the line box whatever the transport, so it is put right for
    // TCP here.
    if (!scanning)
        m_lineBox->setEnabled(transport() == modbus::ConnectionType::Rtu);
    m_startB->setText(scanning ? tr("Остановить") : tr("Начать поиск"));
    updateButtons();
}

// Stopping only asks the session to cancel; the form is freed in handleFinished().
void ScanWindow::handleStartStop()
{
    if (isScanning())
        m_session->cancel();
    else
        startScan();
}

// "115200 8E1, адрес 17 · прошло 3 с · осталось не больше 40 с"
void ScanWindow::handleProgress(const scan::Progress &p)
{
    m_progress->setRange(0, p.probesTotal);
    m_progress->setValue(p.probesDone);
    // A probe without a line setting is a TCP one.
    const QString where = p.line ? p.line->text() : QStringLiteral("TCP");
    m_progressL->setText(tr("%1, адрес %2 · прошло %3 · осталось не больше %4")
                             .arg(where)
                             .arg(p.address)
                             .arg(durationText(p.elapsedS), durationText(p.leftS)));
    // Relies on the list being filled from the same request() order as the scan. Over TCP the list
    // is empty, so the check fails and no row is touched.
    if (p.settingIndex < m_orderLW->count())
        m_orderLW->setCurrentRow(p.settingIndex);
}

// Inserts a row at the given place, or at the end when at is negative, and returns its number. A
// negative finding marks a row that cannot be connected to and is drawn in the disabled colour.
int ScanWindow::addRow(const QStringList &texts, int finding, int at)
{
    const int row = at >= 0 ? at : m_resultTW->rowCount();
    m_resultTW->insertRow(row);
    for (int column = 0; column < texts.size() && column < ColumnCount; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        // Every cell carries the index, so it can be read from whichever column is at hand.
        item->setData(FINDING_ROLE, finding);
        item->setToolTip(texts[column]);
        if (finding < 0)
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        m_resultTW->setItem(row, column, item);
    }
    m_resultTW->resizeColumnsToContents();
    return row;
}

// The devices above the dubious settings, in the order they were found.
void ScanWindow::handleFound(const scan::Finding &finding)
{
    // The same number serves as index and as row: devices fill the rows from 0, and dubious
    // settings are only ever appended. With two devices and one dubious row, the third device gets
    // index 2 and row 2, and the dubious row moves down to 3.
    const int index = int(m_findings.size());
    m_findings.push_back(finding);
    addRow({QString::number(finding.address),
            finding.line ? finding.line->text() : QStringLiteral("TCP"), finding.kindText(),
            finding.description()},
           index, index);
    updateButtons();
}

// One row per setting: the setting is in doubt, whichever addresses gave the noise.
void ScanWindow::handleDubious(const scan::Dubious &dubious)
{
    // The line's text is the key, so noise at addresses 17 and 30 on one setting ends as a single
    // row with "17, 30" in the address column.
    const QString line = dubious.line ? dubious.line->text() : QStringLiteral("TCP");
    const auto known = m_dubiousRows.find(line);
    if (known != m_dubiousRows.end()) {
        QTableWidgetItem *addresses = known->second;
        addresses->setText(addresses->text() + QStringLiteral(", ")
                           + QString::number(dubious.address));
        addresses->setToolTip(addresses->text());
        return;
    }
    const int row = addRow(
        {QString::number(dubious.address), line, tr("сомнительно"), dubious.description()}, -1);
    // The item is kept, not its row number, because each device found later pushes the dubious
    // rows down.
    m_dubiousRows[line] = m_resultTW->item(row, AddressColumn);
}

// Runs from the bottom up, as removing a row shifts those below it. Dubious rows, with their
// negative index, stay.
void ScanWindow::showGateway(const scan::Summary &summary)
{
    // One row instead of the same device under every address.
    for (int row = m_resultTW->rowCount() - 1; row >= 0; --row)
        if (m_resultTW->item(row, 0)->data(FINDING_ROLE).toInt() >= 0)
            m_resultTW->removeRow(row);
    // Carries finding 0, so connecting from this row uses the first device found. m_findings
    // itself is left whole.
    addRow({tr("все"), QStringLiteral("TCP"), tr("шлюз"), summary.gatewayText()}, 0, 0);
}

QString ScanWindow::endText(const scan::Summary &summary) const
{
    switch (summary.end) {
    case scan::Summary::End::Failed:
        return tr("Поиск не удался: %1").arg(summary.error);
    case scan::Summary::End::Cancelled:
        return tr("Поиск остановлен через %1; найдено устройств: %2.")
            .arg(durationText(summary.elapsedS))
            .arg(summary.findings.size());
    case scan::Summary::End::Completed:
    case scan::Summary::End::FirstFound:
    case scan::Summary::End::Gateway:
        // These ends share the texts below, which differ only by whether anything was found.
        break;
    }
    if (summary.findings.empty())
        return tr("Устройства не найдены за %1.").arg(durationText(summary.elapsedS));
    return tr("Найдено устройств: %1 за %2. Выберите строку и нажмите «Подключиться».")
        .arg(summary.findings.size())
        .arg(durationText(summary.elapsedS));
}

void ScanWindow::handleFinished(const scan::Summary &summary)
{
    // Kept for saveTo(); until a scan has ended there is no summary to write.
    m_summary = summary;
    if (summary.gateway)
        showGateway(summary);
    QString text = endText(summary);
    // Added whatever the end was, since late answers can mean that a device was missed.
    if (summary.lateAnswers > 0)
        text += QLatin1Char(' ')
                + tr("Ответов позже тайм-аута: %1 — увеличьте дополнительную задержку и "
                     "повторите поиск.")
                      .arg(summary.lateAnswers);
    m_statusL->setText(text);
    m_progressL->setText(summary.end == scan::Summary::End::Failed
                             ? QString()
                             : tr("Связь программы восстановлена."));
    // A scan that ended early at the first device or at a gateway has done its work, so the bar is
    // filled. After a cancel or a failure it stays where it stopped.
    if (summary.end != scan::Summary::End::Cancelled && summary.end != scan::Summary::End::Failed)
        m_progress->setValue(m_progress->maximum());
    setScanning(false);
    // Comes after showGateway(), so row 0 is the gateway's row if there is one. The selection also
    // enables the connect button through updateButtons().
    if (!summary.findings.empty())
        m_resultTW->selectRow(0); // devices come first
    // handleDubious() lengthens address cells without resizing, so the widths are fitted once more
    // at the end.
    m_resultTW->resizeColumnsToContents();
}

// Serves both the button and a double click. Returns false, with nothing changed, for no row (-1),
// a dubious setting or an index outside m_findings.
bool ScanWindow::connectToRow(int row)
{
    QTableWidgetItem *item = row >= 0 ? m_resultTW->item(row, 0) : nullptr;
    const int finding = item ? item->data(FINDING_ROLE).toInt() : -1;
    if (finding < 0 || finding >= int(m_findings.size()))
        return false;
    m_session->connectTo(m_findings[std::size_t(finding)]);
    // Closing also cancels a scan that is still running, through closeEvent().
    close();
    return true;
}

void ScanWindow::updateButtons()
{
    // The table's selection signal is connected before the buttons are created.
    if (!m_connectB || !m_resultTW)
        return;
    // Without a current row the row number is -1, for which QTableWidget returns a null item; the
    // connect button is then disabled.
    QTableWidgetItem *item = m_resultTW->item(m_resultTW->currentRow(), 0);
    m_connectB->setEnabled(item && item->data(FINDING_ROLE).toInt() >= 0);
    // Saving waits for the end of the scan because the file is made from m_summary, which
    // handleFinished() fills. Dubious rows alone are enough to save.
    m_saveB->setEnabled(!isScanning() && m_resultTW->rowCount() > 0);
}

// Writes the summary as UTF-8 CSV, built from m_summary and not from the table's rows. On failure
// the result is false and the reason is left in error.
bool ScanWindow::saveTo(const QString &path, QString *error) const
{
    return support::FileSave::save(
        path, scan::csv(m_summary, request().link.connectionType).toUtf8(), error);
}

void ScanWindow::handleSave()
{
    const QString name =
        QStringLiteral("rvt52-scan-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = FileDialogs::askSave(this, QStringLiteral("scan"), tr("Сохранить"), name,
                                              {tr("Файлы CSV (*.csv)")});
    // No file chosen: leave without a message.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(
            this, tr("Поиск устройств"),
            tr("Не удаётся записать файл %1: %2.").arg(QDir::toNativeSeparators(path), error));
}

void ScanWindow::showEvent(QShowEvent *event)
{
    // The connection may have changed while the window was hidden. During a scan the fields must
    // stay as they are, for they describe the scan that is running.
    if (!isScanning())
        readCurrentConnection();
    QWidget::showEvent(event);
}

// Closing ends the scan; the connection comes back as its end always brings it.
void ScanWindow::closeEvent(QCloseEvent *event)
{
    // Only a request to stop: handleFinished() may still run with the window hidden, which is why
    // showEvent() checks for a running scan too.
    if (isScanning())
        m_session->cancel();
    QWidget::closeEvent(event);
}

} // namespace gui
