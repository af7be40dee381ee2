#pragma once
#include "modbus/core.h"

#include <QList>
#include <QSignalSpy>
#include <QVariant>

// How many of the states a spy on AsyncModbus::stateUpdate caught have `status`.
inline int statesWith(const QSignalSpy &states, modbus::Status status)
{
    int count = 0;
    for (const QList<QVariant> &args : states)
        count += args.at(0).value<modbus::State>().status == status;
    return count;
}

// Whether the client reported a connection since the spy began.
inline bool connectedAmong(const QSignalSpy &states)
{
    return statesWith(states, modbus::Status::Connected) > 0;
}
