#pragma once
#include "device/calibration_protocol.h"
#include "device/eeprom.h"
#include "device/main_data.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class QTimer;

namespace modbus {
class AsyncModbus;
} // namespace modbus

namespace device::calibration {

// The running statistics of the chosen channels over one averaging time, block by block, and
// the longest stretch without a block.
class Measurement
{
public:
    void start(const Settings &settings, qint64 nowMs);
    void take(const main_data::Block &block, qint64 nowMs);
    void finish(qint64 nowMs);

    Statistics statistics(int channel) const;
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    struct Running
    {
        int count = 0;
        double mean = 0;
        double m2 = 0; // sum of squared differences from the mean (Welford)
        double min = 0;
        double max = 0;
    };
    std::array<bool, CHANNEL_COUNT> m_chosen{};
    std::array<Running, CHANNEL_COUNT> m_running{};
    qint64 m_lastMs = 0;
    qint64 m_longestGapMs = 0;
};

// The guided adjustment of the six phase calibrations against a reference: prepare, measure,
// propose, write, verify, and keep it all in a protocol. Shared by the wizard and rvt52-cli.
//
// It measures only from the main-data blocks its owner hands it with takeBlock(), the blocks
// the polling loop reads anyway: no request of its own while measuring. It writes through the
// store, with the store's backup and read-back, and judges the result by what the device shows
// afterwards, not by the arithmetic.
class Adjustment : public QObject
{
    Q_OBJECT
public:
    enum class Stage {
        Idle,      // nothing started, or cancelled before the write
        Preparing, // reading the parameters, waiting for the identity
        Measuring, // averaging before the write
        Proposed,  // waiting for confirm()
        Writing,   // the store writes: backup, write, read-back
        Settling,  // the device takes up the new values
        Verifying, // averaging after the write
        Refused,   // stopped before the write: nothing was changed (see message())
        Ended,     // after the proposal: see the protocol's outcome
    };

    // Readings below this share of their reference: nothing connected, or another phase.
    static constexpr double LEAST_READING_SHARE = 0.1;
    // The unstable channel: a relative standard deviation above this share of the tolerance.
    static constexpr double STABILITY_SHARE_OF_TOLERANCE = 0.2;
    // A proposal further than this from the old value is not made.
    static constexpr double LARGEST_CHANGE_SHARE = 0.2;
    // A block missing for longer than this spoils a measurement.
    static constexpr int LONGEST_GAP_MS = 1000;
    static constexpr int SETTLE_MS = 1000;
    // Preparing waits this long for a block and the parameters.
    static constexpr int PREPARE_TIMEOUT_MS = 10000;

    Adjustment(eeprom::Eeprom &store, const modbus::AsyncModbus &client, QObject *parent = nullptr);
    ~Adjustment() override;

    // Every good main-data block, as it arrives.
    void takeBlock(const main_data::Block &block);

    // Begins a pass; false when one is on its way or no channel is chosen.
    bool start(const Settings &settings);
    // Writes the proposal; a proposal that changes nothing ends the pass at once.
    void confirm();
    // Ends the pass at the proposal, with a protocol of what was measured and proposed.
    void decline();
    // Ends the pass without writing. Before the write it changes nothing; after it, it ends
    // the verification.
    void cancel();
    // The device that answers may be another one: a pass on its way stops.
    void handleDeviceChanged();
    // Writes back what the parameters held before the last write, checked as every write.
    void undo();
    bool canUndo() const;

    Stage stage() const { return m_stage; }
    // The averaging done so far, 0 to 1, while measuring or verifying.
    double progress() const;
    // Why the pass was refused or how it ended.
    QString message() const { return m_message; }
    // The pass so far: the proposal from Proposed on, everything once Ended.
    const Protocol &protocol() const { return m_protocol; }
    // Where the ended pass's protocol was saved in the protocol folder; empty with a reason
    // in protocolError() when it could not be.
    QString protocolPath() const { return m_protocolPath; }
    QString protocolError() const { return m_protocolError; }
    // How the write of the pass ended; none before it, or when nothing was written.
    std::optional<eeprom::WriteResult::Outcome> writeOutcome() const { return m_writeOutcome; }

signals:
    void stageChanged(device::calibration::Adjustment::Stage stage);
    // While averaging, every whole per cent.
    void progressed(double fraction);
    void refused(const QString &message);
    void proposalReady();
    void ended(const device::calibration::Protocol &protocol);
    void undoFinished(const device::eeprom::WriteResult &result);

private:
    void setStage(Stage stage);
    void refuse(const QString &message);
    void endPass(Outcome outcome, const QString &detail = QString());
    void handleParameter(eeprom::ParamAddress address, std::optional<double> value);
    void handleReadFailed(modbus::ErrNum errnum);
    void handleStoreCancelled();
    void tryBeginMeasuring();
    void beginMeasuring();
    void handleMeasured();
    // The reason the readings cannot be used, or an empty string.
    QString unusable(const Measurement &measurement) const;
    void propose();
    ChannelRecord proposalFor(int channel, const Statistics &before) const;
    QString hintFor(const ChannelRecord &record, const QString &why) const;
    // All three currents are chosen and off from their references by one and the same factor.
    bool currentsOffAlike() const;
    void handleWriteFinished(const eeprom::WriteResult &result);
    void verify();
    void judge();
    bool chosen(int channel) const { return m_settings.references[channel].has_value(); }

    eeprom::Eeprom &m_store;
    const modbus::AsyncModbus &m_client;
    Stage m_stage = Stage::Idle;
    Settings m_settings;
    Protocol m_protocol;
    QString m_message;
    QString m_protocolPath;
    QString m_protocolError;
    main_data::Block m_lastBlock;
    std::array<std::optional<double>, eeprom::PARAM_COUNT> m_parameters{};
    bool m_parametersPending = false;
    Measurement m_measurement;
    QElapsedTimer m_clock;
    qint64 m_measureStartMs = 0;
    int m_lastPercent = -1;
    QTimer *m_timer = nullptr; // the end of an averaging, the settling, or preparing's limit
    bool m_ownUndo = false;    // an undo of this pass's write is on its way
    std::optional<eeprom::WriteResult::Outcome> m_writeOutcome;
};

} // namespace device::calibration

Q_DECLARE_METATYPE(device::calibration::Adjustment::Stage)
Q_DECLARE_METATYPE(device::calibration::Protocol)
