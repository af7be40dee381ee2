#pragma once
#include "modbus/async_modbus.h"

#include <QString>

// The client's defaults, pointed at a TCP server (the simulator listens on 127.0.0.1).
inline modbus::Settings tcpSettings(quint16 port,
                                    const QString &address = QStringLiteral("127.0.0.1"))
{
    modbus::Settings s = modbus::AsyncModbus::defaultSettings();
    s.connectionType = modbus::ConnectionType::Tcp;
    s.tcpAddress = address.toStdString();
    s.tcpPort = port;
    return s;
}

// The simulator's serial defaults are the client's: 115200 baud, even parity, 8 data bits, 1
// stop bit.
inline modbus::Settings rtuSettings(const QString &serialPort)
{
    modbus::Settings s = modbus::AsyncModbus::defaultSettings();
    s.connectionType = modbus::ConnectionType::Rtu;
    s.serialPort = serialPort.toStdString();
    return s;
}
