#pragma once
#include "device/scan_engine.h"

#include <QWidget>

#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
class ScanSession;
} // namespace device

namespace gui {

class WholeSpinBox;

// "Сервис" → "Поиск устройств...": which addresses and line settings answer on a port or behind
// a TCP address, tried in an order that finds the usual set-ups first. While it scans, the
// program's own connection is paused; afterwards it comes back, or goes to the device chosen.
class ScanWindow : public QWidget
{
    Q_OBJECT
public:
    enum Column { AddressColumn, LineColumn, KindColumn, DescriptionColumn, ColumnCount };

    ScanWindow(modbus::AsyncModbus &client, device::Device &device, QWidget *parent = nullptr,
               Qt::WindowFlags flags = Qt::Window);
    ~ScanWindow() override;

    // The fields as the connection in use has them; done each time the window is shown while
    // no scan runs.
    void readCurrentConnection();
    // What the fields ask for, in the order it is tried.
    device::scan::Request request() const;
    // Starts a scan as the fields say; false while one runs.
    bool startScan();
    // Connects to the device of the table's row; false when the row shows none.
    bool connectToRow(int row);
    // The table as CSV; false with the reason when the file cannot be written.
    bool saveTo(const QString &path, QString *error) const;
    bool isScanning() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    QWidget *buildLinkBox();
    QWidget *buildLineBox();
    QWidget *buildRangeBox();
    QWidget *buildResultBox();
    void fillPorts(const QString &current);
    void addBaudBox(std::int32_t baud, bool checked);
    void handleTransportChanged();
    void updatePlan();
    void setScanning(bool scanning);
    void handleStartStop();
    void handleProgress(const device::scan::Progress &progress);
    void handleFound(const device::scan::Finding &finding);
    void handleDubious(const device::scan::Dubious &dubious);
    void handleFinished(const device::scan::Summary &summary);
    void showGateway(const device::scan::Summary &summary);
    void handleSave();
    void updateButtons();
    // At the end, or at row `at`; `finding` is the index of what the row shows, -1 for none.
    int addRow(const QStringList &texts, int finding, int at = -1);
    modbus::Settings baseLink() const;
    // Why a number field's text is not taken, with the field named; empty when all are.
    QString typedRefusal() const;
    std::string chosenPort() const;
    modbus::ConnectionType transport() const;
    QString endText(const device::scan::Summary &summary) const;

    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    device::ScanSession *m_session = nullptr;
    device::scan::Summary m_summary;               // of the last scan
    std::vector<device::scan::Finding> m_findings; // a row's index into it is in its item data
    // The address cell of each dubious setting's row, by line setting.
    std::map<QString, QTableWidgetItem *> m_dubiousRows;
    std::vector<device::scan::LineSetting> m_order; // of the scan running or planned

    QComboBox *m_transportCB = nullptr;
    QLabel *m_linkL = nullptr; // "Порт" on a serial line, "Адрес" over TCP
    QStackedWidget *m_linkStack = nullptr;
    QComboBox *m_portCB = nullptr;
    QLineEdit *m_hostLE = nullptr;
    WholeSpinBox *m_tcpPortSB = nullptr;
    QWidget *m_lineBox = nullptr;
    QWidget *m_baudsBox = nullptr;
    std::vector<std::pair<std::int32_t, QCheckBox *>> m_baudCBs;
    std::vector<std::pair<char, QCheckBox *>> m_parityCBs;
    std::vector<std::pair<std::uint8_t, QCheckBox *>> m_stopBitsCBs;
    QListWidget *m_orderLW = nullptr;
    WholeSpinBox *m_firstSB = nullptr;
    WholeSpinBox *m_lastSB = nullptr;
    QCheckBox *m_stopAtFirstCB = nullptr;
    WholeSpinBox *m_turnaroundSB = nullptr;
    WholeSpinBox *m_extraLatencySB = nullptr;
    QLabel *m_planL = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressL = nullptr;
    QTableWidget *m_resultTW = nullptr;
    QLabel *m_statusL = nullptr;
    QPushButton *m_startB = nullptr;
    QPushButton *m_connectB = nullptr;
    QPushButton *m_saveB = nullptr;
    modbus::Settings m_current; // the connection in use when the fields were read
    std::uint8_t m_currentSlave = 1;
};

} // namespace gui
