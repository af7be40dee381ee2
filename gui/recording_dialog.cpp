/*
 * Asks for the file and the interval of a recording and hands them back through path() and
 * intervalMs(). The constructor fills in a proposed file name and the stored interval; browse()
 * may replace the path. accept() checks both fields, completes the file name and only then
 * remembers the folder and the interval, so a cancelled dialog changes no stored choice.
 */
#include "gui/recording_dialog.h"

#include "device/row_pacer.h"
#include "gui/file_dialogs.h"
#include "gui/whole_spin_box.h"
#include "modbus/link_settings.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace gui {

namespace {

const QString KIND = QStringLiteral("recording");
const QString GROUP = QStringLiteral("recording");
const QString INTERVAL_KEY = QStringLiteral("interval_ms");

using device::main_data::RowPacer;

} // namespace

RecordingDialog::RecordingDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Начать запись"));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("pathEdit"));
    m_path->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);
    auto *browse = new QPushButton(tr("Обзор..."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    auto *file = new QHBoxLayout;
    file->addWidget(m_path, 1);
    file->addWidget(browse);

    m_interval = new WholeSpinBox(this);
    m_interval->setObjectName(QStringLiteral("intervalSpinBox"));
    m_interval->setRange(RowPacer::INTERVAL_MS_RANGE.min, RowPacer::INTERVAL_MS_RANGE.max);
    m_interval->setSingleStep(100);
    m_interval->setSuffix(tr(" мс"));
    // Shown at 0: the loop's own rate, thousands of rows a second over TCP.
    m_interval->setSpecialValueText(tr("каждый блок"));
    m_interval->setToolTip(tr("Строка файла — последний блок каждого интервала. 0 — каждый "
                              "принятый блок: по TCP это тысячи строк в секунду."));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *form = new QFormLayout(this);
    form->addRow(tr("Файл:"), file);
    form->addRow(tr("Интервал записи:"), m_interval);
    form->addRow(buttons);

    // Time down to the second keeps the names of successive recordings apart, and year first makes
    // them sort by their start.
    const QString name =
        QStringLiteral("rvt52-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    setPath(QDir(FileDialogs::folder(KIND)).filePath(name));
    setIntervalMs(storedIntervalMs());

    connect(browse, &QPushButton::clicked, this, &RecordingDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &RecordingDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RecordingDialog::reject);
}

// The field shows native separators and callers get forward slashes: on Windows C:\\logs\\a.csv is
// returned as C:/logs/a.csv. Spaces around the text are dropped, so a field of spaces counts as
// empty.
QString RecordingDialog::path() const
{
    return QDir::fromNativeSeparators(m_path->text().trimmed());
}

int RecordingDialog::intervalMs() const
{
    return m_interval->value();
}

void RecordingDialog::setPath(const QString &path)
{
    m_path->setText(QDir::toNativeSeparators(path));
}

void RecordingDialog::setIntervalMs(int ms)
{
    m_interval->setValue(ms);
}

// Reads the key accept() writes, with the range the spin box has; the group and key must stay the
// same in both places.
int RecordingDialog::storedIntervalMs()
{
    QSettings settings;
    settings.beginGroup(GROUP);
    return modbus::storedNumber(settings, INTERVAL_KEY, RowPacer::DEFAULT_INTERVAL_MS,
                                RowPacer::INTERVAL_MS_RANGE);
}

// Each refusal returns before QDialog::accept(), which leaves the dialog open with the focus in
// the field to correct. Nothing is stored until both fields have passed.
void RecordingDialog::accept()
{
    if (path().isEmpty()) {
        m_path->setFocus();
        return;
    }
    // What is typed counts: the field would otherwise record at its last value, unseen.
    const QString refusal = m_interval->refusal();
    if (!refusal.isEmpty()) {
        m_interval->setFocus();
        QMessageBox::warning(this, windowTitle(), tr("Интервал записи: %1").arg(refusal));
        return;
    }
    const QString csv = tr("Файлы CSV (*.csv)");
    // Put back into the field, so that path() gives the completed name both to remember() below
    // and to the caller after the dialog has closed.
    setPath(FileDialogs::withSuffix(path(), csv, {csv}));
    FileDialogs::remember(KIND, path());
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(INTERVAL_KEY, intervalMs());
    QDialog::accept();
}

void RecordingDialog::browse()
{
    // Starts at the path typed, so a folder typed there is where the dialog opens.
    const QString chosen =
        FileDialogs::askSave(this, KIND, tr("Файл записи"), path(), {tr("Файлы CSV (*.csv)")});
    // An empty answer means no file was chosen, and the typed path stays.
    if (!chosen.isEmpty())
        setPath(chosen);
}

} // namespace gui
