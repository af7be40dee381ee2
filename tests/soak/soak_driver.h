#pragma once
#include "common/message_box_answerer.h"
#include "common/simulator.h"
#include "modbus/core.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

class QTableWidgetItem;
class QWidget;

namespace device::eeprom {
class EepromWidget;
} // namespace device::eeprom

struct SoakOptions
{
    bool rtu = false;
    int tcpPort = 0;          // a free port of 127.0.0.1, kept by every simulator of the run
    QString serialLink;       // RTU: where every simulator of the run puts its pseudo-terminal
    QString eepromFile;       // the simulator's calibration memory, kept from cycle to cycle
    double seconds = 300;     // the whole run; the last cycle may end a little later
    double cycleSeconds = 25; // one fault setting: the window at work, then a quiet end
};

// Drives the whole program through fault cycles: each cycle starts the simulator with the next
// fault setting, has the calibration window read and write every two seconds, lets every request
// end, stops the simulator and compares the green cells with its memory file. Counts what the
// client reports all along and prints the figures as "name: value" lines when the run is over.
class SoakDriver : public QObject
{
public:
    SoakDriver(const SoakOptions &options, QWidget &window);

    // Starts the first cycle. Once the figures are printed the event loop ends with 0, or with
    // 2 when a green cell did not hold the device's value or a simulator did not start.
    void start();

private:
    void startCycle();
    void settle();
    void endCycle();
    void finish();
    bool startSimulator(const QStringList &faults);

    void act();
    void readAll();
    void writeAll();
    void writeCell();
    void writeCellTwice();
    void setRandomValue(QTableWidgetItem &item);

    void handleStateUpdate(modbus::State state);
    void countFailure(modbus::ErrNum errnum);
    void armStallTimer();
    void measureStall();
    int greenCellsNotInDevice() const;
    std::vector<QTableWidgetItem *> valueItems() const;

    SoakOptions m_options;
    QWidget &m_window;
    device::eeprom::EepromWidget *m_calibration = nullptr;
    Simulator m_simulator;
    MessageBoxAnswerer m_answerer{QMessageBox::Ok};
    std::vector<QStringList> m_faults;
    std::mt19937 m_random{52};
    QTimer m_actions;
    QTimer m_stall;
    QElapsedTimer m_sinceArmed;
    QElapsedTimer m_run;

    int m_cycle = 0;
    int m_action = 0;
    bool m_connected = false;
    bool m_failed = false;
    std::map<std::string, long> m_counts; // printed in name order
    double m_stallMaxMs = 0;
    std::vector<long> m_rssKb; // resident memory at the end of each cycle
    int m_greenNotInDevice = 0;
};
