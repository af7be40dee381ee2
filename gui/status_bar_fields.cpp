/*
 * Creates the connection's message and the four fields beside it from one client and one recorder,
 * then puts the fields into the given bar.
 */
#include "gui/status_bar_fields.h"

#include "gui/link_health_field.h"
#include "gui/recording_field.h"
#include "gui/state_message.h"
#include "modbus/async_modbus.h"
#include "modbus/indicator.h"
#include "modbus/port_indicator.h"

#include <QStatusBar>

namespace gui {

// The message object is a child of this one. The four widgets start without a parent, and
// addPermanentWidget() makes them the bar's children. linkStatistics() is dereferenced here, so it
// must not be null.
StatusBarFields::StatusBarFields(QStatusBar &bar, modbus::AsyncModbus &client,
                                 const CsvRecorder &recorder, QObject *parent)
    : QObject(parent),
      m_state(new StateMessage(bar, client, modbus::SilenceWatch::SILENT_AFTER_MS, this)),
      m_recording(new RecordingField(recorder)),
      m_health(new LinkHealthField(*client.linkStatistics())),
      m_lamp(new modbus::Indicator(client)), m_port(new modbus::PortIndicator(client))
{
    connect(&client, &modbus::AsyncModbus::notice, m_state, &StateMessage::showNotice);
    // Permanent: they stay beside the state's message, which is drawn left of them.
    bar.addPermanentWidget(m_recording, 0);
    bar.addPermanentWidget(m_health, 0);
    bar.addPermanentWidget(m_lamp, 0);
    bar.addPermanentWidget(m_port, 0);
}

} // namespace gui
