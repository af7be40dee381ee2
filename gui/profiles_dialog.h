#pragma once
#include "modbus/connection_profiles.h"

#include <QDialog>

#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace modbus {
class AsyncModbus;
} // namespace modbus
namespace device {
class Device;
} // namespace device

namespace gui {

// "Подключение" → "Профили...": the named connections, each with its link, slave address and
// note. A new one is made from the connection in use; connecting to one makes it the program's
// connection, as the settings dialog's Apply does.
class ProfilesDialog : public QDialog
{
    Q_OBJECT
public:
    ProfilesDialog(modbus::AsyncModbus &client, device::Device &device, QWidget *parent = nullptr);

    // The connection in use as a profile of this name; false, after telling the user, when the
    // name is empty or taken.
    bool createFromCurrent(const QString &name);
    bool rename(int row, const QString &name);
    void remove(int row);
    void connectTo(int row);
    const std::vector<modbus::ConnectionProfile> &profiles() const { return m_profiles; }

protected:
    void done(int result) override;

private:
    void buildUi();
    void showProfiles();
    void showSelected();
    void storeNote();
    bool nameUsable(const QString &name, int except);
    void save();
    void askCreate();
    void askRename();
    void askRemove();
    int selected() const;

    modbus::AsyncModbus &m_client;
    device::Device &m_device;
    std::vector<modbus::ConnectionProfile> m_profiles;
    int m_noteOf = -1; // the row whose note the editor shows
    QListWidget *m_listLW = nullptr;
    QLabel *m_linkL = nullptr;
    QPlainTextEdit *m_noteTE = nullptr;
    QLabel *m_warningL = nullptr;
    QPushButton *m_renameB = nullptr;
    QPushButton *m_removeB = nullptr;
    QPushButton *m_connectB = nullptr;
};

} // namespace gui
