#include "gui/trend_collector.h"

#include "device/main_data.h"

#include <QDateTime>

namespace gui {

TrendCollector::TrendCollector(const device::main_data::MainData &source, QObject *parent)
    : QObject(parent), m_source(source)
{
    // Direct: the worker may already have the next exchange on the line, and its answer may be
    // stored before a queued call would run. Only folded in here: charts are drawn later, for
    // many blocks at once.
    connect(&source, &device::main_data::MainData::updated, this,
            &TrendCollector::handleMainDataUpdate);
    // Another device answers from now on: its lines start afresh, never joined to the previous
    // device's, and nothing of that device is left to be shown or reported.
    connect(&source, &device::main_data::MainData::cleared, this, [this] { m_history.clear(); });
}

void TrendCollector::handleMainDataUpdate()
{
    m_history.add(QDateTime::currentMSecsSinceEpoch(), m_source.block());
}

} // namespace gui
