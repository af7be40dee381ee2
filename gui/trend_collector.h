#pragma once
#include "gui/trend_history.h"

#include <QObject>

namespace device::main_data {
class MainData;
} // namespace device::main_data

namespace gui {

// Folds every good main-data block into the trend history as it arrives, from the first block
// on, whether or not a window shows it; the trend window and the report read the history. The
// history holds one device's: a change of origin starts it anew.
class TrendCollector : public QObject
{
    Q_OBJECT
public:
    explicit TrendCollector(const device::main_data::MainData &source, QObject *parent = nullptr);

    const TrendHistory &history() const { return m_history; }

private:
    void handleMainDataUpdate();

    const device::main_data::MainData &m_source;
    TrendHistory m_history;
};

} // namespace gui
