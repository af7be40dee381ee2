#pragma once
#include "device/main_data.h"
#include "modbus/async_modbus.h"

#include <QObject>
#include <QStringList>

// What the main-data loop did, in order: "connected" for each connected state the client
// reported, and the transaction code register of every block read.
class LoopTrace : public QObject
{
public:
    LoopTrace(modbus::AsyncModbus *client, device::main_data::MainData *mainData)
    {
        connect(client, &modbus::AsyncModbus::stateUpdate, this, [this](modbus::State state) {
            if (state.status == modbus::Status::Connected)
                events << QStringLiteral("connected");
        });
        connect(mainData, &device::main_data::MainData::updated, this, [this, mainData] {
            events << mainData->paramStr(device::main_data::Param::TransactionCode, false);
            ++updates;
        });
    }

    int connections() const { return events.count(QStringLiteral("connected")); }
    // Blocks read since the last connected state.
    int updatesSinceConnected() const
    {
        const int last = events.lastIndexOf(QStringLiteral("connected"));
        return last < 0 ? 0 : events.size() - last - 1;
    }

    // Empty when every connected state is followed by the code 0001 and every block carries the
    // code after the previous one; otherwise what broke the rule.
    QString violation() const { return violation(events); }
    static QString violation(const QStringList &events)
    {
        int expected = -1; // unknown until the first connected state
        for (int i = 0; i < events.size(); ++i) {
            if (events[i] == QLatin1String("connected")) {
                expected = 1;
                continue;
            }
            bool ok = false;
            const int code = events[i].toInt(&ok, 16);
            if (!ok)
                return QStringLiteral("event %1 is not a code: %2").arg(i).arg(events[i]);
            // Before the first connected state, and for a block that was in flight when a new
            // connection was asked for, only continuity counts.
            if (expected >= 0 && code != expected)
                return QStringLiteral("event %1: code %2, expected %3 in %4")
                    .arg(i)
                    .arg(events[i])
                    .arg(expected, 4, 16, QLatin1Char('0'))
                    .arg(events.join(QLatin1Char(' ')));
            expected = (code + 1) & 0xFFFF;
        }
        return QString();
    }

    QStringList events;
    int updates = 0;
};
