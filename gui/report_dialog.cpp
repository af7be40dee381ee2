/*
 * Asks for a service report's text fields and target file, and keeps those fields in QSettings
 * between reports. The constructor fills the form from ReportFields::stored() and proposes a
 * timestamped PDF name. Nothing is written until accept(), which completes the path, remembers its
 * folder and stores the fields before it closes the dialog. The caller then takes the path from
 * the dialog, while the fields can be read back from the settings. Paths are shown with native
 * separators and handed out with forward slashes.
 */
#include "gui/report_dialog.h"

#include "gui/file_dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace gui {

namespace {

const QString KIND = QStringLiteral("report");
const QString GROUP = QStringLiteral("report");
const QString SITE_KEY = QStringLiteral("site");
const QString SERIAL_KEY = QStringLiteral("serial_number");
const QString ENGINEER_KEY = QStringLiteral("engineer");
// Longer texts would not fit the report's table; the fields are names, not notes.
constexpr int MAX_FIELD = 200;

QStringList filters()
{
    // The main window's texts, as the save dialog had them.
    return {QCoreApplication::translate("MainWindow", "Документ PDF (*.pdf)"),
            QCoreApplication::translate("MainWindow", "Страница HTML (*.html)")};
}

// Builds one line edit owned by parent and limited to MAX_FIELD characters. The object name lets
// the widget be found by findChild; it is never shown.
QLineEdit *field(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(MAX_FIELD);
    edit->setClearButtonEnabled(true);
    return edit;
}

} // namespace

ReportFields ReportFields::stored()
{
    QSettings settings;
    settings.beginGroup(GROUP);
    const auto text = [&settings](const QString &key) {
        // The cut repeats the limit of the edits, because a value in the settings may have been
        // written by something other than this dialog. A missing key gives an empty string.
        return settings.value(key, QString()).toString().left(MAX_FIELD);
    };
    return ReportFields{text(SITE_KEY), text(SERIAL_KEY), text(ENGINEER_KEY)};
}

void ReportFields::store() const
{
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(SITE_KEY, site);
    settings.setValue(SERIAL_KEY, serialNumber);
    settings.setValue(ENGINEER_KEY, engineer);
}

ReportDialog::ReportDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Сервисный отчёт"));
    m_site = field(this, "siteEdit");
    m_site->setPlaceholderText(tr("подстанция, шкаф, присоединение"));
    m_serialNumber = field(this, "serialNumberEdit");
    m_serialNumber->setPlaceholderText(tr("с шильдика устройства"));
    m_engineer = field(this, "engineerEdit");
    m_path = field(this, "pathEdit");
    // Lifts the 200 characters set by field(): QLineEdit cuts longer text in setText as well, so a
    // deep folder would otherwise lose the end of its file name.
    m_path->setMaxLength(32767);
    m_path->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);
    auto *browse = new QPushButton(tr("Обзор..."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    auto *file = new QHBoxLayout;
    file->addWidget(m_path, 1);
    file->addWidget(browse);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the caption changes; the button keeps its accept role, so the box still emits
    // accepted() for it.
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Сохранить"));
    auto *form = new QFormLayout(this);
    form->addRow(tr("Объект:"), m_site);
    form->addRow(tr("Заводской номер:"), m_serialNumber);
    form->addRow(tr("Инженер:"), m_engineer);
    form->addRow(tr("Файл (PDF или HTML):"), file);
    form->addRow(buttons);

    setFields(ReportFields::stored());
    const QString name =
        QStringLiteral("rvt52-report-%1.pdf")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The name goes into the folder remembered for this KIND, the one accept() updates.
    setPath(QDir(FileDialogs::folder(KIND)).filePath(name));

    connect(browse, &QPushButton::clicked, this, &ReportDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportDialog::reject);
}

ReportFields ReportDialog::fields() const
{
    return ReportFields{m_site->text().trimmed(), m_serialNumber->text().trimmed(),
                        m_engineer->text().trimmed()};
}

void ReportDialog::setFields(const ReportFields &fields)
{
    m_site->setText(fields.site);
    m_serialNumber->setText(fields.serialNumber);
    m_engineer->setText(fields.engineer);
}

// Trims and converts at each call, so a path of blanks counts as empty in accept().
QString ReportDialog::path() const
{
    return QDir::fromNativeSeparators(m_path->text().trimmed());
}

void ReportDialog::setPath(const QString &path)
{
    m_path->setText(QDir::toNativeSeparators(path));
}

void ReportDialog::accept()
{
    // The dialog stays open with the cursor in the path field; nothing has been stored yet.
    if (path().isEmpty()) {
        m_path->setFocus();
        return;
    }
    // A name typed without a suffix: PDF, the first type offered.
    setPath(FileDialogs::withSuffix(path(), filters().constFirst(), filters()));
    // Must follow the setPath above: path() reads the edit again and so gives the name with its
    // suffix.
    FileDialogs::remember(KIND, path());
    fields().store();
    QDialog::accept();
}

void ReportDialog::browse()
{
    // The offered file types are those accept() uses for the suffix. An empty answer leaves the
    // path as it was.
    const QString chosen = FileDialogs::askSave(this, KIND, tr("Отчёт"), path(), filters());
    if (!chosen.isEmpty())
        setPath(chosen);
}

} // namespace gui
