#pragma once
#include "modbus/core.h"

#include <QElapsedTimer>
#include <QObject>

#include <optional>

namespace modbus {

// Tells when an address has given nothing but time-outs for a while: no device is there, or the
// device is set to another address or line format. The window says so in words and may offer
// to look for the device; whoever wants to offer more listens to the signals.
class SilenceWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int SILENT_AFTER_MS = 5000;

    explicit SilenceWatch(int silentAfterMs = SILENT_AFTER_MS, QObject *parent = nullptr);

    // Every state the client reports, with the address of its exchange. `answeredLate`: answers
    // came after their time-outs since the last good exchange, so the device is there.
    void take(const State &state, std::optional<quint8> slaveId, bool answeredLate);

    // The address that has not answered for silentAfterMs, while it stays silent.
    std::optional<quint8> silentAddress() const;

signals:
    void silenceBegan(quint8 slaveId);
    // Something came from the device again, or the address or the connection changed.
    void silenceEnded();

private:
    void reset();

    int m_silentAfterMs;
    std::optional<quint8> m_address; // whose time-outs are being counted
    QElapsedTimer m_since;           // the first of them
    bool m_silent = false;
};

} // namespace modbus
