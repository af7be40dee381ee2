#pragma once
#include "device/calibration_adjust.h"

#include <QWizard>

namespace device::main_data {
class MainData;
} // namespace device::main_data

namespace gui {

// "Сервис" → "Мастер калибровки...": the guided adjustment against a reference in five steps,
// prepare, measure, propose, write and verify. Each step shows what it waits for; the proposal
// is confirmed before anything is written, and cancelling before the write changes nothing.
// The procedure itself is the model's Adjustment, which outlives the wizard.
class CalibrationWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { PreparePage, MeasurePage, ProposalPage, WritePage, VerifyPage };
    // The residual cells of the last page: whether the channel passed, as a bool.
    static constexpr int PASSED_ROLE = Qt::UserRole + 1;

    // Starts from `initial`, the settings of the last pass, and watches `data` for the live
    // readings the steps show.
    CalibrationWizard(device::calibration::Adjustment &adjustment,
                      const device::main_data::MainData &data,
                      const device::calibration::Settings &initial, QWidget *parent = nullptr);
    ~CalibrationWizard() override;

    // The settings entered on the first page.
    device::calibration::Settings settings() const;

    // Cancel, Escape and closing: a pass before its write is dropped; during the write the
    // wizard stays until the store has answered.
    void reject() override;

signals:
    // A pass begins with these settings.
    void started(const device::calibration::Settings &settings);

private:
    void handleCurrentIdChanged(int id);
    void handleStageChanged(device::calibration::Adjustment::Stage stage);

    device::calibration::Adjustment &m_adjustment;
};

} // namespace gui
