#pragma once
#include "device/eeprom.h"
#include "modbus/custom.h"

#include <QVector>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class DoubleSpinBoxDelegate;
class QModelIndex;
class QPoint;
class QTableWidget;
class QTableWidgetItem;

namespace units {
struct Unit;
} // namespace units

namespace device {
class Device;
namespace eeprom {

struct Identity;
struct RawMismatch;

// Item data role that carries a value cell's parameter address (a ParamAddress as an integer).
constexpr int ADDRESS_ROLE = Qt::UserRole + 1;
// Item data role that carries what a value cell's number is (a CellState as an integer); the
// cell's colour follows from it.
constexpr int STATE_ROLE = Qt::UserRole + 2;
// Item data role that carries the device's value of a cell loaded from a file, while the device
// has reported nothing since: shown beside the cell's own value where the two differ.
constexpr int DEVICE_VALUE_ROLE = Qt::UserRole + 3;

enum class CellState : int {
    Unknown = 0,   // red: a request for it is pending or failed, or the device may have changed
    Confirmed = 1, // green: the device reported it, or read it back as written
    Edited = 2,    // grey: typed or loaded here, not yet written
};

namespace Ui {
class EepromWidget;
} // namespace Ui

// Shows the nine calibration parameters in two tables and reads and writes them through the
// calibration store. The values and their states live in the table items; a cell's background
// shows its state: whether the device confirmed it, the user changed it, or no value is known.
class EepromWidget : public QWidget
{
    Q_OBJECT
public:
    // Reads and writes through the device's calibration store; the client names the connection
    // in a saved file.
    EepromWidget(modbus::AsyncModbus &client, device::Device &device, QWidget *parent,
                 Qt::WindowFlags flags);
    ~EepromWidget() override;

public slots:
    void sendReadAllRequest();
    void sendWriteAllRequest();
    void sendWriteItemRequest(QTableWidgetItem *item);
    void sendUndoRequest();
    // The nine values shown, with the identity of the connected device, into a calibration
    // file; a message says why when they cannot be saved.
    bool saveToFile(const QString &path);
    // A calibration file's values into the cells, as edits not yet written. A file of another
    // product or protocol version asks first; a file that is refused changes nothing.
    bool loadFromFile(const QString &path);
    // What a value cell shows: its number as its unit gives it, with the device's own beside
    // it when a file put another one there.
    QString shownText(const QTableWidgetItem &item) const;

private:
    void handleUpdate(device::eeprom::ParamAddress address, std::optional<double> value);
    void handleDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QVector<int> &roles);
    // Every cell becomes unknown; a visible window reads them all again.
    void handleDeviceChange();
    // "Записать значение" for the cell under the pointer and "Прочитать все".
    void showCellMenu(QTableWidget &table, const QPoint &position);
    void handleRequestCancelled(modbus::AsyncModbus::Cancellation cancellation);
    // The line under the tables says why the last request failed or was dropped, until the next
    // request's outcome; and, until the user's next request, a write that the device switched
    // away from had confirmed, which no later outcome makes untrue. Each new request clears it.
    void showStatus(const QString &text);
    void showSwitchedWrite(const QString &text);
    // What the user's request did: a write verified, a file saved. Rich text, escaped by the
    // caller.
    void showDone(const QString &html);
    void showVerifiedWrite();
    // A click on the backup's name opens its folder.
    void handleStatusLink(const QString &link);
    void clearStatus();
    // A request ended well: what the line said about an earlier one is over.
    void clearOutdatedStatus();
    void showStatusLine();
    void handleReadFailed(modbus::ErrNum errnum);
    // Cells the user changed that "Записать" has not yet sent.
    bool hasUnwrittenEdits() const;
    // The three cell colours and what they mean, under the tables.
    void initLegend();
    void handleWriteFinished(const device::eeprom::WriteResult &result);
    void showDifferences(const std::vector<device::eeprom::Difference> &differences);
    static void setState(QTableWidgetItem &item, CellState state);
    // The row and column headers that name the parameter's cell.
    QString parameterLabel(device::eeprom::ParamAddress address) const;
    void chooseFileToSave();
    void chooseFileToLoad();
    bool acceptIdentity(const device::eeprom::Identity &file);
    // A file whose "raw" bytes disagree with its values is loaded only when the user takes the
    // values.
    bool acceptMismatches(const std::vector<device::eeprom::RawMismatch> &mismatches);
    void initFileMenu();
    void handleReadResponseError(modbus::eeprom::ReadResponseError error);
    void handleWriteResponseError(modbus::eeprom::WriteResponseError error);
    void showProtocolMismatch();
    static QString mismatchDetails(const modbus::eeprom::Mismatch &mismatch);
    DoubleSpinBoxDelegate *createDelegate(const ::units::Unit &unit);
    void initPhaseTW();
    void initFilterTW();
    void connectTable(QTableWidget &table);
    // The nine value cells in address order.
    std::vector<QTableWidgetItem *> valueItems() const;

    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    Eeprom &m_store;
    std::unique_ptr<Ui::EepromWidget> m_ui;
    QString m_status;        // the last failure or cancellation
    QString m_switchedWrite; // a write confirmed by the device switched away from
    QString m_done;          // what the last request did, as rich text
};

} // namespace eeprom
} // namespace device
