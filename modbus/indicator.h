#pragma once
#include "modbus/core.h"
#include "qindicator/label.h"

namespace modbus {

class AsyncModbus;

// The status-bar lamp: gray without a finished transaction, then red or green by the outcome of
// the last one the client reports.
class Indicator : public qindicator::Label
{
    Q_OBJECT
public:
    explicit Indicator(AsyncModbus &client, QWidget *parent = nullptr);

    void handleClientStateChanged(modbus::State state);
};

} // namespace modbus
