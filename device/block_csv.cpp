#include "device/block_csv.h"

#include "device/core.h"

#include <QDateTime>
#include <QStringList>

namespace device::main_data {

namespace {

// A column is either a register's text form or one bit of a register.
struct Column
{
    const char *header;
    Param param;
    int bit; // -1: the register's text form
};

// The header names are fixed ASCII, whatever the window's language, so a file reads the same
// for every user and every program that parses it.
constexpr Column COLUMNS[] = {
    {"Ua (V)", Param::VoltageA, -1},
    {"Ub (V)", Param::VoltageB, -1},
    {"Uc (V)", Param::VoltageC, -1},
    {"Ia (A)", Param::CurrentA, -1},
    {"Ib (A)", Param::CurrentB, -1},
    {"Ic (A)", Param::CurrentC, -1},
    {"P (kW)", Param::PowerActive, -1},
    {"S (kVA)", Param::PowerFull, -1},
    {"Q (kvar)", Param::PowerReactive, -1},
    {"f (Hz)", Param::Frequency, -1},
    {"J2", Param::DiscreteSignals, int(DiscreteSginal::J2)},
    {"J3", Param::DiscreteSignals, int(DiscreteSginal::J3)},
    {"J4", Param::DiscreteSignals, int(DiscreteSginal::J4)},
    {"DO1", Param::DiscreteSignals, int(DiscreteSginal::DiscreteOutput1)},
    {"DO2", Param::DiscreteSignals, int(DiscreteSginal::DiscreteOutput2)},
    {"sequence reliable", Param::DiscreteSignals, int(DiscreteSginal::PhaseSequenceReliable)},
    {"sequence direct", Param::DiscreteSignals, int(DiscreteSginal::PhaseSequenceDirect)},
    {"relay 1", Param::Relays, 0},
    {"relay 2", Param::Relays, 1},
    {"channel 1 (hex)", Param::AdditionalChannel1, -1},
    {"channel 2 (hex)", Param::AdditionalChannel2, -1},
    {"key (hex)", Param::KeyCode, -1},
    {"transaction (hex)", Param::TransactionCode, -1},
};

QString cell(const Column &column, const Block &block)
{
    if (column.bit < 0)
        return paramStr(block, column.param, false);
    const std::size_t index = static_cast<std::uint16_t>(column.param) - MainData::READ_ADDRESS;
    if (index >= block.size())
        return QString();
    return (block[index] >> column.bit) & 1u ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString csvHeader()
{
    QStringList fields{QStringLiteral("time")};
    for (const Column &column : COLUMNS)
        fields << QString::fromLatin1(column.header);
    return fields.join(QLatin1Char(','));
}

QString csvRow(const QDateTime &time, const Block &block)
{
    QStringList fields{isoTimeStr(time)};
    for (const Column &column : COLUMNS)
        fields << cell(column, block);
    return fields.join(QLatin1Char(','));
}

} // namespace device::main_data
