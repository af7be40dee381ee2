#pragma once
#include <QObject>

class QStatusBar;

namespace modbus {
class AsyncModbus;
class Indicator;
class PortIndicator;
} // namespace modbus

namespace gui {

class CsvRecorder;
class LinkHealthField;
class RecordingField;
class StateMessage;

// The main window's status bar, from the left: the connection's state (the bar's message), the
// recording, the link's health, the "Modbus" lamp and the port button. When the bar is short of
// room the link-health field gives way, so that the state shows whole. The widgets are the
// bar's; the window connects to them.
class StatusBarFields : public QObject
{
    Q_OBJECT
public:
    StatusBarFields(QStatusBar &bar, modbus::AsyncModbus &client, const CsvRecorder &recorder,
                    QObject *parent = nullptr);

    StateMessage &stateMessage() const { return *m_state; }
    LinkHealthField &health() const { return *m_health; }
    modbus::PortIndicator &port() const { return *m_port; }

private:
    StateMessage *m_state = nullptr;
    RecordingField *m_recording = nullptr;
    LinkHealthField *m_health = nullptr;
    modbus::Indicator *m_lamp = nullptr;
    modbus::PortIndicator *m_port = nullptr;
};

} // namespace gui
