/*
 * Builds the calibration steps from the entry form to the write. Prepare turns its fields into
 * Settings; Measure, Proposal and Write keep no results of their own but read the stage and
 * protocol of one shared Adjustment, which must outlive them. Measure::show and Write::show turn a
 * stage into texts and emit completeChanged, on which the wizard asks isComplete() again. Going on
 * from the proposal calls confirm(); going back from the measurement or the proposal calls
 * cancel(). Channels run from 0 to 5: ch / 3 is the quantity (0 voltage, 1 current), ch % 3 the
 * phase.
 */
#include "gui/calibration_wizard_pages.h"

#include "device/calibration_protocol.h"
#include "device/core.h"
#include "device/main_data.h"
#include "gui/calibration_wizard.h"
#include "gui/decimal_spin_box.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace gui::calibration_pages {

namespace {

using device::calibration::ChannelRecord;
using device::calibration::Protocol;
using Stage = Adjustment::Stage;
using Words = device::calibration::ProtocolWords;
using Choice = device::calibration::Proposal; // the page is Proposal too

// Four refreshes a second, however fast the blocks are read.
constexpr int READINGS_REFRESH_MS = 250;

} // namespace

// Phases count from 0, so 1 gives the letter B. The range is not checked here; the callers pass 0
// to 2. A free function has no tr() of its own, hence the context given by name.
QString phaseTitle(int phase)
{
    return QCoreApplication::translate("gui::CalibrationWizard", "Фаза %1")
        .arg(QLatin1Char(char('A' + phase)));
}

namespace {

// A number box that writes a point whatever the language, as the window's values do, and takes
// a point or a comma as typed.
DecimalSpinBox *numberBox(const QString &name, double low, double high, int decimals,
                          const QString &suffix)
{
    // Made without a parent: the layout it is added to passes it to the widget that layout serves,
    // which then owns it.
    auto *box = new DecimalSpinBox;
    box->setObjectName(name);
    box->setLocale(QLocale::c());
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// Wrapping lets a long refusal or hint grow downwards instead of widening the page. The parent
// comes from the layout here too.
QLabel *wrappedLabel(const QString &name, const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

// ResizeToContents goes on following the cells, so one call before the table is filled is enough.
// The last column takes whatever width is left over.
void fitColumns(QTableWidget &table)
{
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table.horizontalHeader()->setStretchLastSection(true);
    table.verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// Tall enough for its rows, so that no channel hides behind a scroll bar.
void fitRows(QTableWidget &table)
{
    // The header, the frame above and below, then each row's own hint. The sum holds only for the
    // rows and texts present now, so call this after filling, and again after each refill.
    int height = table.horizontalHeader()->sizeHint().height() + 2 * table.frameWidth();
    for (int row = 0; row < table.rowCount(); ++row)
        height += table.verticalHeader()->sectionSizeHint(row);
    table.setFixedHeight(height);
}

namespace {

// Starts with no rows; the number of headers fixes the number of columns, which the lists given to
// setRow have to match. The table is for reading only: no editing, selection or focus.
QTableWidget *newTable(const QString &name, const QStringList &headers)
{
    auto *table = new QTableWidget(0, headers.size());
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    fitColumns(*table);
    return table;
}

// The row must exist already, so setRowCount comes first. The table takes ownership of the items
// and deletes those they replace, which makes refilling the same row fine.
void setRow(QTableWidget &table, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // The first column holds the channel's name and reads from the left; the others hold
        // values and line up on the right.
        item->setTextAlignment(c == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                      : int(Qt::AlignRight | Qt::AlignVCenter));
        table.setItem(row, c, item);
    }
}

void showError(QLabel &label, const QString &text)
{
    label.setText(text);
    // An empty text also clears the red, so one label can show an error and later go back to
    // plain.
    label.setStyleSheet(text.isEmpty() ? QString() : QStringLiteral("color: #c01010;"));
}

} // namespace

// Keeps a reference to the data, which must outlive the widget. The timer is a child of the widget
// and stops with it.
Readings::Readings(const device::main_data::MainData &data, QWidget *parent)
    : QWidget(parent), m_data(data), m_timer(new QTimer(this))
{
    auto *box = new QGroupBox(tr("Показания сейчас"));
    auto *grid = new QGridLayout(box);
    for (int phase = 0; phase < 3; ++phase)
        grid->addWidget(new QLabel(phaseTitle(phase)), 0, phase + 1, Qt::AlignRight);
    grid->addWidget(new QLabel(tr("U")), 1, 0);
    grid->addWidget(new QLabel(tr("I")), 2, 0);
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        m_values[ch] = new QLabel(QStringLiteral("—"));
        m_values[ch]->setObjectName(
            QStringLiteral("reading%1L").arg(device::calibration::channelName(ch)));
        // Row 0 and column 0 hold the headings. Channel 4, for example, lands in row 1 + 4 / 3 = 2
        // and column 1 + 4 % 3 = 2: the current of phase B.
        grid->addWidget(m_values[ch], 1 + ch / 3, 1 + ch % 3, Qt::AlignRight);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    connect(m_timer, &QTimer::timeout, this, &Readings::refresh);
    m_timer->start(READINGS_REFRESH_MS);
    // The first timeout comes only after a full interval; this fills the labels at once.
    refresh();
}

void Readings::refresh()
{
    const device::main_data::Block &block = m_data.block();
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        const QString text =
            device::main_data::paramStr(block, device::calibration::readingOf(ch), true);
        // A reading without text shows a dash, so an old number does not stay on the screen.
        m_values[ch]->setText(text.isEmpty() ? QStringLiteral("—") : text);
    }
}

Prepare::Prepare(const device::main_data::MainData &data,
                 const device::calibration::Settings &initial, QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(tr("Подготовка"));
    setSubTitle(tr("Подайте на входы устройства эталонные напряжение и ток, выберите каналы и "
                   "введите значения эталона."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeChoice());
    layout->addWidget(makeReferences());
    layout->addWidget(makeLimits());
    m_refusal = wrappedLabel(QStringLiteral("refusalL"));
    layout->addWidget(m_refusal);
    layout->addWidget(new Readings(data));
    // The fields are filled before showRefusal is connected below, so it does not run for each
    // value set here; the call at the end states the result once.
    apply(initial);
    for (DecimalSpinBox *box : numberBoxes())
        connect(box, &DecimalSpinBox::refusalChanged, this, &Prepare::showRefusal);
    connect(m_same, &QCheckBox::toggled, this, &Prepare::showRefusal);
    for (QCheckBox *check : m_quantities)
        connect(check, &QCheckBox::toggled, this, &Prepare::showRefusal);
    for (QCheckBox *check : m_phases)
        connect(check, &QCheckBox::toggled, this, &Prepare::showRefusal);
    showRefusal();
}

QWidget *Prepare::makeChoice()
{
    auto *box = new QGroupBox(tr("Что калибровать"));
    auto *row = new QHBoxLayout(box);
    // The macro only marks the words for the translators; the lookup itself is done by translate()
    // in the loop, under the same context name.
    const char *quantities[2] = {QT_TRANSLATE_NOOP("gui::CalibrationWizard", "Напряжение"),
                                 QT_TRANSLATE_NOOP("gui::CalibrationWizard", "Ток")};
    const char *names[2] = {"voltageCB", "currentCB"};
    for (int q = 0; q < 2; ++q) {
        m_quantities[q] =
            new QCheckBox(QCoreApplication::translate("gui::CalibrationWizard", quantities[q]));
        m_quantities[q]->setObjectName(QLatin1String(names[q]));
        row->addWidget(m_quantities[q]);
    }
    row->addSpacing(24);
    for (int phase = 0; phase < 3; ++phase) {
        m_phases[phase] = new QCheckBox(phaseTitle(phase));
        m_phases[phase]->setObjectName(QStringLiteral("phase%1CB").arg(QChar('A' + phase)));
        row->addWidget(m_phases[phase]);
    }
    row->addStretch();
    for (QCheckBox *check : m_quantities)
        connect(check, &QCheckBox::toggled, this, &QWizardPage::completeChanged);
    for (QCheckBox *check : m_phases)
        connect(check, &QCheckBox::toggled, this, &QWizardPage::completeChanged);
    return box;
}

// Makes one box per channel and wires the copying from phase A. The followFirstPhase connections
// are live from here on, so they already react while apply() fills the boxes.
QWidget *Prepare::makeReferences()
{
    auto *box = new QGroupBox(tr("Эталон"));
    auto *grid = new QGridLayout(box);
    m_same = new QCheckBox(tr("Одно значение для всех фаз"));
    m_same->setObjectName(QStringLiteral("sameCB"));
    grid->addWidget(m_same, 0, 0, 1, 4);
    for (int phase = 0; phase < 3; ++phase)
        grid->addWidget(new QLabel(phaseTitle(phase)), 1, phase + 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(tr("U, В")), 2, 0);
    grid->addWidget(new QLabel(tr("I, А")), 3, 0);
    const double highest = device::units::U.highest();
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        const QString symbol = device::calibration::readingUnit(ch).shownSymbol();
        m_references[ch] =
            numberBox(QStringLiteral("reference%1SB").arg(device::calibration::channelName(ch)),
                      0.1, highest, 2, QLatin1Char(' ') + symbol);
        grid->addWidget(m_references[ch], 2 + ch / 3, 1 + ch % 3);
    }
    auto *note = wrappedLabel(QStringLiteral("unitsL"),
                              tr("В единицах главного окна: первичные вольты и амперы, с учётом "
                                 "номинала трансформатора тока."));
    grid->addWidget(note, 4, 0, 1, 4);
    connect(m_same, &QCheckBox::toggled, this, &Prepare::followFirstPhase);
    // Boxes 0 and 3 are phase A of the voltage and of the current. Only these two lead; a change
    // in another box starts no copying.
    for (int q = 0; q < 2; ++q)
        connect(m_references[q * 3], qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                &Prepare::followFirstPhase);
    return box;
}

QWidget *Prepare::makeLimits()
{
    auto *box = new QGroupBox(tr("Измерение"));
    auto *form = new QFormLayout(box);
    m_seconds = numberBox(QStringLiteral("secondsSB"), 0.5, 600, 1, tr(" с"));
    m_tolerance = numberBox(QStringLiteral("toleranceSB"), 0.05, 20, 2, QStringLiteral(" %"));
    form->addRow(tr("Время усреднения"), m_seconds);
    form->addRow(tr("Допуск, от показания"), m_tolerance);
    return box;
}

void Prepare::apply(const device::calibration::Settings &initial)
{
    // The check boxes can express only whole combinations of quantities and phases, so a channel's
    // reference ticks both its quantity and its phase. settings() produces just such combinations,
    // and what it returned comes back here with the same ticks.
    bool any[2] = {false, false};
    bool phase[3] = {false, false, false};
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        const std::optional<double> &reference = initial.references[ch];
        any[ch / 3] = any[ch / 3] || reference.has_value();
        phase[ch % 3] = phase[ch % 3] || reference.has_value();
        // A channel that was not chosen still gets a number, 230 for voltage or 100 for current,
        // ready for when it is ticked.
        m_references[ch]->setValue(reference.value_or(ch < 3 ? 230.0 : 100.0));
    }
    // Nothing chosen before: both quantities of all phases.
    const bool fresh = !initial.anyChosen();
    for (int q = 0; q < 2; ++q)
        m_quantities[q]->setChecked(fresh || any[q]);
    for (int p = 0; p < 3; ++p)
        m_phases[p]->setChecked(fresh || phase[p]);
    bool same = true;
    // Each box is compared with phase A of its own quantity: channels 4 and 5 with 3. The defaults
    // count too: with 220 for phase A alone, B and C hold 230 and the common value stays off.
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
        same = same && m_references[ch]->value() == m_references[ch - ch % 3]->value();
    m_same->setChecked(same);
    m_seconds->setValue(initial.seconds);
    m_tolerance->setValue(initial.tolerancePercent);
    // Setting an unticked box to unticked emits no toggled, so the enabled state is brought in
    // line by hand.
    followFirstPhase();
}

// Runs when the common box is toggled and when a phase A value changes. While ticked, the values
// of B and C are overwritten, and unticking enables the boxes but does not bring the earlier
// numbers back.
void Prepare::followFirstPhase()
{
    const bool same = m_same->isChecked();
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        if (ch % 3 == 0)
            continue;
        m_references[ch]->setEnabled(!same);
        if (same)
            m_references[ch]->setValue(m_references[ch - ch % 3]->value());
    }
}

device::calibration::Settings Prepare::settings() const
{
    device::calibration::Settings settings;
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        // A channel needs both its quantity and its phase ticked; the others stay without a
        // reference, which marks them as not chosen. With one common value the box of phase A is
        // read: channel 5 takes box 5 - 5 % 3 = 3.
        if (m_quantities[ch / 3]->isChecked() && m_phases[ch % 3]->isChecked())
            settings.references[ch] = m_references[m_same->isChecked() ? ch - ch % 3 : ch]->value();
    }
    settings.seconds = m_seconds->value();
    settings.tolerancePercent = m_tolerance->value();
    return settings;
}

// Lists all boxes that can refuse what is typed, for connecting them in one loop. The pointers are
// copies; the widgets stay with the page.
std::vector<DecimalSpinBox *> Prepare::numberBoxes() const
{
    std::vector<DecimalSpinBox *> boxes(m_references.begin(), m_references.end());
    boxes.push_back(m_seconds);
    boxes.push_back(m_tolerance);
    return boxes;
}

// What is typed counts: a field would otherwise go on with its last value, unseen. Only the
// fields the pass uses are asked.
QString Prepare::refusal() const
{
    // The first refusal found wins: voltages, currents, then the averaging time and the tolerance.
    // With a common value the box of phase A is asked even if only phase B is ticked, because
    // settings() reads that box.
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        const bool used = m_quantities[ch / 3]->isChecked() && m_phases[ch % 3]->isChecked();
        const int shown = m_same->isChecked() ? ch - ch % 3 : ch;
        const QString why = used ? m_references[shown]->refusal() : QString();
        if (!why.isEmpty())
            return tr("Эталон %1, %2: %3")
                .arg(ch < 3 ? tr("U") : tr("I"),
                     m_same->isChecked() ? tr("все фазы") : phaseTitle(ch % 3), why);
    }
    if (const QString why = m_seconds->refusal(); !why.isEmpty())
        return tr("Время усреднения: %1").arg(why);
    if (const QString why = m_tolerance->refusal(); !why.isEmpty())
        return tr("Допуск: %1").arg(why);
    return QString();
}

void Prepare::showRefusal()
{
    showError(*m_refusal, refusal());
    // Without this the wizard would keep the old state of its Next button after a field becomes
    // valid or invalid.
    emit completeChanged();
}

bool Prepare::isComplete() const
{
    // Both parts are needed: with no channel ticked, no reference box is asked, so refusal() alone
    // could be empty with nothing to measure.
    return settings().anyChosen() && refusal().isEmpty();
}

bool Prepare::validatePage()
{
    return isComplete();
}

Measure::Measure(Adjustment &adjustment, const device::main_data::MainData &data, QWidget *parent)
    : QWizardPage(parent), m_adjustment(adjustment)
{
    setTitle(tr("Измерение"));
    setSubTitle(tr("Показания усредняются из блоков, которые программа и так читает; запросов "
                   "к устройству при этом нет."));
    m_stage = wrappedLabel(QStringLiteral("stageL"));
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progressPB"));
    m_progress->setRange(0, 100);
    m_message = wrappedLabel(QStringLiteral("messageL"));
    auto *retry = new QPushButton(tr("Измерить снова"));
    retry->setObjectName(QStringLiteral("retryB"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_stage);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);
    layout->addWidget(retry, 0, Qt::AlignLeft);
    layout->addWidget(new Readings(data));
    layout->addStretch();
    // The fraction is cut to whole percent: 0.259 shows as 25. With the bar as the context object,
    // the connection ends when the bar is destroyed.
    connect(&m_adjustment, &Adjustment::progressed, m_progress,
            [this](double fraction) { m_progress->setValue(int(fraction * 100)); });
    // Repeats with the settings the pass itself recorded, not by reading the first page again.
    connect(retry, &QPushButton::clicked, this,
            [this] { m_adjustment.start(m_adjustment.protocol().settings); });
    // The button follows the stage signal directly, so show() does not deal with it. It appears
    // only after a refusal, and a new start takes it away as the stage changes.
    connect(&m_adjustment, &Adjustment::stageChanged, retry,
            [retry](Stage stage) { retry->setVisible(stage == Stage::Refused); });
    // No stage change has arrived yet, so the starting state is set by hand.
    retry->hide();
}

bool Measure::isComplete() const
{
    // Only a finished proposal opens the way on; while preparing or measuring, or after a refusal,
    // Next stays disabled.
    return m_adjustment.stage() == Stage::Proposed;
}

void Measure::cleanupPage()
{
    m_adjustment.cancel(); // back to the settings: nothing was written
}

// Shows the given stage, but takes the seconds and the message from the Adjustment, which should
// already have reached that stage when this is called.
void Measure::show(Stage stage)
{
    const double seconds = m_adjustment.protocol().settings.seconds;
    switch (stage) {
    case Stage::Preparing:
        m_stage->setText(tr("Чтение параметров калибровки и идентификации устройства…"));
        break;
    case Stage::Measuring:
        m_stage->setText(tr("Усреднение показаний за %1 с…").arg(seconds));
        break;
    case Stage::Refused:
        m_stage->setText(tr("Измерение не годится: ничего не записано."));
        break;
    case Stage::Idle:
        m_stage->setText(tr("Измерение отменено."));
        break;
    // Reached by Proposed and the stages after it: for this page they all mean that the averaging
    // is done.
    default:
        m_stage->setText(tr("Измерено."));
        break;
    }
    m_progress->setVisible(stage == Stage::Preparing || stage == Stage::Measuring);
    // A repeated measurement would otherwise start with the bar where the previous one left it.
    if (stage == Stage::Preparing)
        m_progress->setValue(0);
    showError(*m_message, stage == Stage::Refused ? m_adjustment.message() : QString());
    emit completeChanged();
}

Proposal::Proposal(Adjustment &adjustment, QWidget *parent)
    : QWizardPage(parent), m_adjustment(adjustment)
{
    setTitle(tr("Предложение"));
    setSubTitle(tr("Новое значение = старое × эталон ÷ измеренное, с шагом 1 %. До "
                   "нажатия «Записать» на устройстве ничего не меняется."));
    // After the write there is no way back to a proposal: the device holds other values.
    setCommitPage(true);
    setButtonText(QWizard::CommitButton, tr("Записать"));
    // The order of the headers is the order of the cells that initializePage() passes to setRow;
    // change both together.
    m_table = newTable(QStringLiteral("proposalTW"),
                       {tr("Канал"), tr("Эталон"), tr("Измерено"), tr("Ошибка, %"), tr("Было"),
                        tr("Станет"), tr("Ожидаемый остаток, %")});
    m_summary = wrappedLabel(QStringLiteral("summaryL"));
    m_hints = wrappedLabel(QStringLiteral("hintsL"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_summary);
    layout->addWidget(m_hints);
    layout->addStretch();
}

// Called each time the page is entered going forward, so everything is rebuilt from the current
// protocol and nothing remains of an earlier pass.
void Proposal::initializePage()
{
    const Protocol &protocol = m_adjustment.protocol();
    m_table->setRowCount(int(protocol.channels.size()));
    QStringList hints;
    int row = 0;
    for (const ChannelRecord &r : protocol.channels) {
        // The new value is shown only where it will be written; otherwise the cell holds the word
        // for the decision.
        QString shown = Words::calibration(r.newValue);
        if (r.proposal != Choice::Change)
            shown = Words::proposal(r.proposal);
        // A refused channel has no expected residual to show, hence the dash.
        setRow(*m_table, row,
               {device::calibration::channelTitle(r.channel), Words::reference(r),
                Words::mean(r.channel, r.before.mean), Words::signedPercent(r.errorBeforePercent()),
                Words::calibration(r.oldValue), shown,
                r.proposal == Choice::Refused ? QStringLiteral("—")
                                              : Words::signedPercent(r.expectedResidualPercent)});
        if (!r.hint.isEmpty()) {
            hints << QStringLiteral("%1: %2").arg(device::calibration::channelTitle(r.channel),
                                                  r.hint);
            // The hint is set on every cell of the row, so it appears wherever the pointer rests.
            // The items exist by now, as setRow has just made them.
            for (int c = 0; c < m_table->columnCount(); ++c)
                m_table->item(row, c)->setToolTip(r.hint);
        }
        ++row;
    }
    fitRows(*m_table);
    QStringList changed;
    for (const ChannelRecord &r : protocol.channels) {
        if (r.proposal == Choice::Change)
            changed << device::calibration::channelName(r.channel);
    }
    // The names listed are only those whose proposal is Change, so the operator sees just what the
    // button will write.
    m_summary->setText(changed.isEmpty()
                           ? tr("Ни один канал не изменится: «Записать» только завершит проход.")
                           : tr("Будут записаны: %1. Перед записью сохраняется резервная копия "
                                "параметров.")
                                 .arg(changed.join(QStringLiteral(", "))));
    showError(*m_hints, hints.join(QLatin1Char('\n')));
}

// Runs when the wizard is about to leave this page forward, which makes the commit button the
// confirmation. It returns true without waiting for the outcome; the next page follows that by the
// stage.
bool Proposal::validatePage()
{
    m_adjustment.confirm();
    return true;
}

void Proposal::cleanupPage()
{
    // Back: measure again with the same settings.
    m_adjustment.cancel();
}

Write::Write(Adjustment &adjustment, QWidget *parent)
    : QWizardPage(parent), m_adjustment(adjustment)
{
    setTitle(tr("Запись"));
    setSubTitle(tr("Сначала резервная копия параметров, затем запись и проверка чтением."));
    m_stage = wrappedLabel(QStringLiteral("stageL"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_stage);
    layout->addStretch();
}

bool Write::isComplete() const
{
    const Stage stage = m_adjustment.stage();
    // The stages after the write count as well: the pass may have moved on to settling or
    // verifying, or ended, before the wizard asks.
    return stage == Stage::Settling || stage == Stage::Verifying || stage == Stage::Ended;
}

void Write::show(Stage stage)
{
    // Only Writing means that work is under way; whatever else arrives is reported as the end of
    // the write.
    m_stage->setText(stage == Stage::Writing
                         ? tr("Резервная копия, запись новых значений и проверка чтением…")
                         : tr("Запись окончена."));
    emit completeChanged();
}

} // namespace gui::calibration_pages
