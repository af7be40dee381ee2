/*
 * Leads the user through a calibration in five pages around a shared Adjustment, and implements
 * the last of them, which shows the check after the write. The Adjustment holds the state:
 * arriving at the measurement page starts it, and each change of its stage comes back through
 * handleStageChanged(), which passes the stage to the measurement, write and verification pages
 * and moves the wizard on when a measurement or a write is over. Verify shows the waiting stages
 * first, then fills its table from the finished protocol and offers to save, undo or repeat.
 */
#include "gui/calibration_wizard.h"

#include "device/calibration_protocol.h"
#include "device/eeprom.h"
#include "device/write_outcome.h"
#include "gui/calibration_wizard_pages.h"
#include "gui/file_dialogs.h"
#include "modbus/status_colors.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace gui {

namespace calibration_pages {

namespace {

using device::calibration::ChannelRecord;
using device::calibration::Outcome;
using device::calibration::Protocol;
using Stage = Adjustment::Stage;
using Words = device::calibration::ProtocolWords;

constexpr int RESULT_COLUMN = 6; // the verdict; the residual stands before it

// "~/.local/share/RVT52/protocols/...": the home folder says itself shorter.
QString shortPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    // The separator at the end keeps a neighbouring folder from matching: with the home
    // /home/user, /home/user/a.json becomes ~/a.json, while /home/user2/a.json stays whole.
    const QString home = QDir::toNativeSeparators(QDir::homePath()) + QDir::separator();
    return native.startsWith(home)
               ? QStringLiteral("~") + QDir::separator() + native.mid(home.size())
               : native;
}

// The item belongs to no table yet; setItem() hands it over to one, which then deletes it.
QTableWidgetItem *cell(const QString &text, bool left = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(left ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                : int(Qt::AlignRight | Qt::AlignVCenter));
    return item;
}

// The verdict is the cell's state; its colour follows from it.
void markPassed(QTableWidgetItem &item, bool passed)
{
    item.setData(CalibrationWizard::PASSED_ROLE, passed);
    item.setBackground(QColor::fromRgba(passed ? modbus::STATUS_GREEN : modbus::STATUS_RED));
}

} // namespace

// Only the progress and the end of an undo are connected here. The stage comes from the wizard,
// through show(), so the page must not rely on hearing of it by itself.
Verify::Verify(Adjustment &adjustment, const device::main_data::MainData &data, QWidget *parent)
    : QWizardPage(parent), m_adjustment(adjustment)
{
    setTitle(tr("Проверка"));
    setSubTitle(tr("Через 1 с после записи показания усредняются снова: итог — по тому, что "
                   "показывает устройство."));
    setFinalPage(true);
    m_stage = new QLabel;
    m_stage->setObjectName(QStringLiteral("stageL"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressPB"));
    m_progress->setRange(0, 100);
    m_table = new QTableWidget(0, 7);
    m_table->setObjectName(QStringLiteral("resultTW"));
    m_table->setHorizontalHeaderLabels({tr("Канал"), tr("Эталон"), tr("Измерено"), tr("Было"),
                                        tr("Стало"), tr("Остаток, %"), tr("Итог")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    fitColumns(*m_table);
    m_outcome = new QLabel;
    m_outcome->setObjectName(QStringLiteral("outcomeL"));
    m_outcome->setWordWrap(true);
    m_protocol = new QLabel;
    m_protocol->setObjectName(QStringLiteral("protocolL"));
    m_protocol->setWordWrap(true);
    // Lets the user copy the path or the error from the label.
    m_protocol->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    // The list needs one element type, and the compiler does not deduce a common base from
    // different widget pointers, hence the casts. The layout gives each widget this page as its
    // parent.
    for (QWidget *w : {static_cast<QWidget *>(m_stage), static_cast<QWidget *>(m_progress),
                       static_cast<QWidget *>(m_table), static_cast<QWidget *>(m_outcome),
                       static_cast<QWidget *>(m_protocol)})
        layout->addWidget(w);
    layout->addWidget(makeButtons());
    layout->addWidget(new Readings(data));
    layout->addStretch();
    // The conversion drops the decimals: a fraction of 0.379 shows as 37.
    connect(&m_adjustment, &Adjustment::progressed, m_progress,
            [this](double fraction) { m_progress->setValue(int(fraction * 100)); });
    connect(&m_adjustment, &Adjustment::undoFinished, this, &Verify::handleUndoFinished);
}

// Sets m_save, m_undo and m_repeat, which show() uses without a check, so it has to run before the
// first stage is handed to the page.
QWidget *Verify::makeButtons()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_save = new QPushButton(tr("Сохранить протокол..."));
    m_save->setObjectName(QStringLiteral("saveProtocolB"));
    m_undo = new QPushButton(tr("Отменить запись"));
    m_undo->setObjectName(QStringLiteral("undoB"));
    m_repeat = new QPushButton(tr("Повторить"));
    m_repeat->setObjectName(QStringLiteral("repeatB"));
    for (QPushButton *b : {m_save, m_undo, m_repeat})
        layout->addWidget(b);
    layout->addStretch();
    connect(m_save, &QPushButton::clicked, this, &Verify::saveProtocol);
    connect(m_undo, &QPushButton::clicked, this, &Verify::undo);
    // Goes back to the start page, where the settings can be changed; the measurement itself
    // starts anew on arrival at its page.
    connect(m_repeat, &QPushButton::clicked, this, [this] { wizard()->restart(); });
    return row;
}

bool Verify::isComplete() const
{
    // The Finish button stays disabled until the adjustment has ended.
    return m_adjustment.stage() == Stage::Ended;
}

// Gets every stage, also while another page is on the screen. Settling shows the text alone,
// Verifying adds the bar, and Ended replaces both with the results and the buttons.
void Verify::show(Stage stage)
{
    const bool ended = stage == Stage::Ended;
    if (stage == Stage::Settling)
        m_stage->setText(tr("Устройство принимает новые значения…"));
    else if (stage == Stage::Verifying)
        m_stage->setText(tr("Проверка: усреднение показаний за %1 с…")
                             .arg(m_adjustment.protocol().settings.seconds));
    m_stage->setVisible(!ended);
    m_progress->setVisible(stage == Stage::Verifying);
    // Cleared while the bar is hidden, so that the verification does not open with a value left
    // from before.
    if (stage == Stage::Settling)
        m_progress->setValue(0);
    m_table->setVisible(ended);
    m_outcome->setVisible(ended);
    m_protocol->setVisible(ended);
    for (QPushButton *b : {m_save, m_undo, m_repeat})
        b->setVisible(ended);
    // The table is filled at the end only, when the protocol has its outcome and message.
    if (ended)
        showResult();
    // isComplete() depends on the stage, and QWizard asks for it again only on this signal.
    emit completeChanged();
}

void Verify::showResult()
{
    const Protocol &protocol = m_adjustment.protocol();
    m_table->setRowCount(int(protocol.channels.size()));
    int row = 0;
    for (const ChannelRecord &r : protocol.channels) {
        const std::optional<double> residual = protocol.residualPercent(r);
        // A run that ended without a second measurement has no mean from after the write, so the
        // one from before it is shown.
        const double mean = r.after ? r.after->mean : r.before.mean;
        // A proposed value that was never written must not look like the device's own: with 1.00
        // before and 1.20 proposed but not written, both columns show 1.00.
        const double now = protocol.written ? r.newValue : r.oldValue;
        // The order is that of the header labels, and the verdict has to stay at index
        // RESULT_COLUMN, with the residual just before it.
        const QStringList texts{device::calibration::channelTitle(r.channel),
                                Words::reference(r),
                                Words::mean(r.channel, mean),
                                Words::calibration(r.oldValue),
                                Words::calibration(now),
                                residual ? Words::signedPercent(*residual) : QStringLiteral("—"),
                                Words::verdict(protocol, r)};
        // setItem() deletes the cell's former item, so the table can be filled again after a
        // repeat. It has to come before the item() calls below, which return null for an empty
        // cell.
        for (int c = 0; c < texts.size(); ++c)
            m_table->setItem(row, c, cell(texts[c], c == 0));
        m_table->item(row, RESULT_COLUMN)->setTextAlignment(Qt::AlignCenter);
        markPassed(*m_table->item(row, RESULT_COLUMN - 1), protocol.passed(r));
        markPassed(*m_table->item(row, RESULT_COLUMN), protocol.passed(r));
        ++row;
    }
    fitRows(*m_table);
    m_outcome->setText(protocol.message);
    const bool passed = protocol.outcome == Outcome::Passed;
    m_outcome->setStyleSheet(passed ? QStringLiteral("color: #007a04; font-weight: bold;")
                                    : QStringLiteral("color: #c01010; font-weight: bold;"));
    // An empty path means there is no stored file to name, so the error takes its place.
    m_protocol->setText(m_adjustment.protocolPath().isEmpty()
                            ? m_adjustment.protocolError()
                            : tr("Протокол: %1").arg(shortPath(m_adjustment.protocolPath())));
    m_undo->setEnabled(m_adjustment.canUndo());
}

void Verify::saveProtocol()
{
    // The name of the stored protocol is offered without its folder; with nothing stored, a plain
    // default is used.
    const QString offered = m_adjustment.protocolPath().isEmpty()
                                ? QStringLiteral("protocol.json")
                                : QFileInfo(m_adjustment.protocolPath()).fileName();
    const QString path =
        FileDialogs::askSave(this, QStringLiteral("protocol"), tr("Сохранить протокол"), offered,
                             {tr("Протокол калибровки (*.json)")});
    // An empty path means the user closed the dialog without choosing.
    if (path.isEmpty())
        return;
    QString error;
    if (m_adjustment.protocol().save(path, &error))
        m_protocol->setText(tr("Протокол сохранён: %1").arg(shortPath(path)));
    else
        QMessageBox::warning(this, tr("Сохранить протокол"), error);
}

void Verify::undo()
{
    // Disabled before the call, not after it: a second click cannot ask for another undo, and if
    // the answer came within undo() itself, the state set by handleUndoFinished() would not be
    // overwritten.
    m_undo->setEnabled(false);
    m_adjustment.undo();
}

void Verify::handleUndoFinished(const device::eeprom::WriteResult &result)
{
    // Only a verified write counts as undone; a write confirmed but not read back is reported as a
    // failure, with its cause.
    const bool verified = result.outcome == device::eeprom::WriteResult::Outcome::Verified;
    m_outcome->setText(verified
                           ? tr("Запись отменена: прежние значения записаны и проверены.")
                           : tr("Отменить запись не удалось: %1")
                                 .arg(device::eeprom::WriteOutcome::text(result, [](auto address) {
                                     return device::eeprom::parameterName(address);
                                 })));
    // An empty style sheet drops the colour and weight that showResult() gave the label.
    m_outcome->setStyleSheet(verified ? QString() : QStringLiteral("color: #c01010;"));
    m_undo->setEnabled(m_adjustment.canUndo());
}

} // namespace calibration_pages

CalibrationWizard::CalibrationWizard(device::calibration::Adjustment &adjustment,
                                     const device::main_data::MainData &data,
                                     const device::calibration::Settings &initial, QWidget *parent)
    : QWizard(parent), m_adjustment(adjustment)
{
    setObjectName(QStringLiteral("gui__CalibrationWizard"));
    setWindowTitle(tr("Мастер калибровки"));
    setWizardStyle(QWizard::ClassicStyle);
    // The results have no way back to the write page; another run begins with the repeat button.
    setOption(QWizard::NoBackButtonOnLastPage);
    // Wide enough for the proposal's seven columns.
    setMinimumSize(780, 660);
    // Each id is tied to its class: settings() and handleStageChanged() cast the page found under
    // an id without checking, so the two must change together. The wizard takes ownership of the
    // pages.
    setPage(PreparePage, new calibration_pages::Prepare(data, initial));
    setPage(MeasurePage, new calibration_pages::Measure(adjustment, data));
    setPage(ProposalPage, new calibration_pages::Proposal(adjustment));
    setPage(WritePage, new calibration_pages::Write(adjustment));
    setPage(VerifyPage, new calibration_pages::Verify(adjustment, data));
    setStartId(PreparePage);
    // Connected after the pages are set, since both handlers look them up and use them at once.
    connect(this, &QWizard::currentIdChanged, this, &CalibrationWizard::handleCurrentIdChanged);
    connect(&m_adjustment, &device::calibration::Adjustment::stageChanged, this,
            &CalibrationWizard::handleStageChanged);
}

CalibrationWizard::~CalibrationWizard() = default;

device::calibration::Settings CalibrationWizard::settings() const
{
    // Reads the form of the first page as it stands now, not the settings of a run already
    // started.
    return static_cast<const calibration_pages::Prepare *>(page(PreparePage))->settings();
}

void CalibrationWizard::handleCurrentIdChanged(int id)
{
    // Every arrival at the measurement, forward or back from the proposal, measures anew.
    if (id == MeasurePage) {
        // A run left over from an earlier visit is cancelled before the new one starts. If start()
        // refuses, started() is not emitted, and the listener keeps the settings it had
        // remembered.
        const device::calibration::Settings chosen = settings();
        m_adjustment.cancel();
        if (m_adjustment.start(chosen))
            emit started(chosen);
    }
    // Moving between pages need not change the stage, so the pages are brought up to date here as
    // well.
    handleStageChanged(m_adjustment.stage());
}

void CalibrationWizard::handleStageChanged(device::calibration::Adjustment::Stage stage)
{
    using Stage = device::calibration::Adjustment::Stage;
    static_cast<calibration_pages::Measure *>(page(MeasurePage))->show(stage);
    static_cast<calibration_pages::Write *>(page(WritePage))->show(stage);
    static_cast<calibration_pages::Verify *>(page(VerifyPage))->show(stage);
    // A write on its way cannot be taken back halfway: it ends by the store's answer.
    if (QAbstractButton *cancel = button(QWizard::CancelButton))
        cancel->setEnabled(stage != Stage::Writing);
    // The measurement and the write end by themselves: their pages go on when they do.
    const bool measured = currentId() == MeasurePage && stage == Stage::Proposed;
    // Ended counts too, so a run that is over without settling or verifying still reaches the page
    // with its result.
    const bool written =
        currentId() == WritePage
        && (stage == Stage::Settling || stage == Stage::Verifying || stage == Stage::Ended);
    // next() changes the current page and so comes back into these handlers; the zero timer lets
    // the running ones return first. With the wizard as its context, the call is dropped if the
    // wizard is gone by then.
    if (measured || written)
        QTimer::singleShot(0, this, &QWizard::next);
}

void CalibrationWizard::reject()
{
    // The disabled Cancel button does not cover the Escape key or the window's close button, which
    // also arrive here.
    if (m_adjustment.stage() == device::calibration::Adjustment::Stage::Writing)
        return;
    // The adjustment outlives the wizard, so a run in progress has to be stopped before the window
    // closes.
    m_adjustment.cancel();
    QWizard::reject();
}

} // namespace gui
