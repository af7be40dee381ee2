#pragma once
#include "device/calibration_adjust.h"

#include <QWizardPage>

#include <array>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace device::main_data {
class MainData;
} // namespace device::main_data

// The pages of gui::CalibrationWizard.
namespace gui {
class DecimalSpinBox;
} // namespace gui

namespace gui::calibration_pages {

using device::calibration::Adjustment;
using device::calibration::CHANNEL_COUNT;

// "Фаза A".
QString phaseTitle(int phase);
// The result tables: columns as wide as their texts, and no scroll bar over the rows.
void fitColumns(QTableWidget &table);
void fitRows(QTableWidget &table);

// The six live readings, from the block the main-data loop last read, a few times a second:
// every block would be thousands a second over TCP.
class Readings : public QWidget
{
    Q_OBJECT
public:
    explicit Readings(const device::main_data::MainData &data, QWidget *parent = nullptr);

private:
    void refresh();

    const device::main_data::MainData &m_data;
    std::array<QLabel *, CHANNEL_COUNT> m_values{};
    QTimer *m_timer = nullptr;
};

// Step 1: which channels, the references, the averaging time and the tolerance.
class Prepare : public QWizardPage
{
    Q_OBJECT
public:
    Prepare(const device::main_data::MainData &data, const device::calibration::Settings &initial,
            QWidget *parent = nullptr);

    device::calibration::Settings settings() const;
    bool isComplete() const override;
    // Also when the wizard is moved on by other means than its button.
    bool validatePage() override;

private:
    QWidget *makeChoice();
    QWidget *makeReferences();
    QWidget *makeLimits();
    void apply(const device::calibration::Settings &initial);
    // One value for all phases: B and C follow A.
    void followFirstPhase();
    std::vector<DecimalSpinBox *> numberBoxes() const;
    // Why a field the pass uses holds no number it takes, with the field named; empty if none.
    QString refusal() const;
    void showRefusal();

    std::array<QCheckBox *, 2> m_quantities{}; // U, I
    std::array<QCheckBox *, 3> m_phases{};
    QCheckBox *m_same = nullptr;
    std::array<DecimalSpinBox *, CHANNEL_COUNT> m_references{};
    DecimalSpinBox *m_seconds = nullptr;
    DecimalSpinBox *m_tolerance = nullptr;
    QLabel *m_refusal = nullptr;
};

// Step 2: reading the parameters, then the averaging with its progress.
class Measure : public QWizardPage
{
    Q_OBJECT
public:
    Measure(Adjustment &adjustment, const device::main_data::MainData &data,
            QWidget *parent = nullptr);

    bool isComplete() const override;
    void cleanupPage() override;
    void show(Adjustment::Stage stage);

private:
    Adjustment &m_adjustment;
    QLabel *m_stage = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
};

// Step 3: the proposal as a table; "Записать" confirms it.
class Proposal : public QWizardPage
{
    Q_OBJECT
public:
    explicit Proposal(Adjustment &adjustment, QWidget *parent = nullptr);

    void initializePage() override;
    bool validatePage() override;
    void cleanupPage() override;

private:
    Adjustment &m_adjustment;
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_hints = nullptr;
};

// Step 4: the backup, the write and its read-back.
class Write : public QWizardPage
{
    Q_OBJECT
public:
    explicit Write(Adjustment &adjustment, QWidget *parent = nullptr);

    bool isComplete() const override;
    void show(Adjustment::Stage stage);

private:
    Adjustment &m_adjustment;
    QLabel *m_stage = nullptr;
};

// Step 5: the settling, the second averaging, and the residuals coloured by their verdict,
// with the protocol, the undo and another pass.
class Verify : public QWizardPage
{
    Q_OBJECT
public:
    Verify(Adjustment &adjustment, const device::main_data::MainData &data,
           QWidget *parent = nullptr);

    bool isComplete() const override;
    void show(Adjustment::Stage stage);

private:
    QWidget *makeButtons();
    void showResult();
    void saveProtocol();
    void undo();
    void handleUndoFinished(const device::eeprom::WriteResult &result);

    Adjustment &m_adjustment;
    QLabel *m_stage = nullptr;
    QProgressBar *m_progress = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_outcome = nullptr;
    QLabel *m_protocol = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_undo = nullptr;
    QPushButton *m_repeat = nullptr;
};

} // namespace gui::calibration_pages
