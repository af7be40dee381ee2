/*
 * Edits the stored list of connection profiles and puts a chosen one into use on the client and
 * the device. The profiles are loaded into m_profiles once, at construction; a row of the list
 * widget is an index into that vector, so a change to the list of profiles is saved and then drawn
 * again by showProfiles(). The note editor has no save button: storeNote() copies its text into
 * the profile m_noteOf names, and has to run before the vector or the selection moves on. The ask
 * slots only question the user; the public methods check rows and names themselves.
 */
#include "gui/profiles_dialog.h"

#include "device/device.h"
#include "modbus/async_modbus.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

ProfilesDialog::ProfilesDialog(modbus::AsyncModbus &client, device::Device &device, QWidget *parent)
    : QDialog(parent), m_client(client), m_device(device)
{
    setWindowTitle(tr("Профили подключения"));
    buildUi();
    const modbus::ConnectionProfiles::Loaded loaded = modbus::ConnectionProfiles::load();
    m_profiles = loaded.profiles;
    // buildUi() leaves the label hidden, so it takes up room only when something was skipped.
    if (!loaded.warnings.isEmpty()) {
        m_warningL->setText(tr("Не читаются и пропущены (исправьте или удалите их в файле "
                               "настроек):\n%1")
                                .arg(loaded.warnings.join(QLatin1Char('\n'))));
        m_warningL->show();
    }
    showProfiles();
}

void ProfilesDialog::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    m_listLW = new QListWidget(this);
    m_listLW->setObjectName(QStringLiteral("profilesLW"));
    m_listLW->setMinimumWidth(220);
    body->addWidget(m_listLW, 1);
    auto *details = new QVBoxLayout;
    m_linkL = new QLabel(this);
    m_linkL->setObjectName(QStringLiteral("linkL"));
    m_linkL->setWordWrap(true);
    m_linkL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details->addWidget(m_linkL);
    details->addWidget(new QLabel(tr("Заметка:"), this));
    m_noteTE = new QPlainTextEdit(this);
    m_noteTE->setObjectName(QStringLiteral("noteTE"));
    m_noteTE->setPlaceholderText(tr("Где стоит устройство, как к нему пройти, что проверить"));
    details->addWidget(m_noteTE, 1);
    body->addLayout(details, 2);
    layout->addLayout(body, 1);
    m_warningL = new QLabel(this);
    m_warningL->setObjectName(QStringLiteral("warningL"));
    m_warningL->setWordWrap(true);
    m_warningL->hide();
    layout->addWidget(m_warningL);

    auto *buttons = new QHBoxLayout;
    auto *create = new QPushButton(tr("Создать из текущего..."), this);
    m_renameB = new QPushButton(tr("Переименовать..."), this);
    m_removeB = new QPushButton(tr("Удалить"), this);
    m_connectB = new QPushButton(tr("Подключиться"), this);
    m_connectB->setDefault(true);
    auto *close = new QPushButton(tr("Закрыть"), this);
    for (QPushButton *button : {create, m_renameB, m_removeB})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(m_connectB);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, &ProfilesDialog::askCreate);
    connect(m_renameB, &QPushButton::clicked, this, &ProfilesDialog::askRename);
    connect(m_removeB, &QPushButton::clicked, this, &ProfilesDialog::askRemove);
    // Through a lambda, because clicked() carries a bool, which a direct connection to connectTo()
    // would pass on as a row number: always 0 for a plain button.
    connect(m_connectB, &QPushButton::clicked, this, [this] { connectTo(selected()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_listLW, &QListWidget::currentRowChanged, this, &ProfilesDialog::showSelected);
    connect(m_listLW, &QListWidget::itemDoubleClicked, this, [this] { connectTo(selected()); });
    resize(640, 360);
}

int ProfilesDialog::selected() const
{
    return m_listLW->currentRow();
}

// Rebuilds the list from m_profiles and keeps the selection at the same row number where it can.
// Callers have stored the note and changed the vector by now, so m_noteOf may already point at
// another profile.
void ProfilesDialog::showProfiles()
{
    // Read before clear(), which leaves no row current.
    const int row = selected();
    // clear() moves the current row to -1, and the signal would run showSelected() and through it
    // storeNote() with the old m_noteOf. After row 1 of three is removed, that would write the
    // removed profile's note over the one that moved up into row 1.
    m_listLW->blockSignals(true);
    m_listLW->clear();
    for (const modbus::ConnectionProfile &profile : m_profiles)
        m_listLW->addItem(profile.name);
    m_listLW->blockSignals(false);
    // The editor still holds the text from before the change; -1 keeps the storeNote() inside
    // showSelected() from writing it to any profile.
    m_noteOf = -1;
    // Row 2 of three removed leaves two profiles, so 2 is bound to 1; the first showing has row -1
    // and gets 0; an empty list has both bounds at -1 and stays without a selection.
    m_listLW->setCurrentRow(qBound(m_profiles.empty() ? -1 : 0, row, int(m_profiles.size()) - 1));
    // Called outright because setCurrentRow() emits nothing when the row does not change, as with
    // an empty list, and the texts and buttons still have to be set.
    showSelected();
}

void ProfilesDialog::showSelected()
{
    // First of all, while the editor still holds the previous profile's text and m_noteOf its row.
    storeNote();
    const int row = selected();
    const bool any = row >= 0 && row < int(m_profiles.size());
    m_linkL->setText(any ? modbus::linkText(m_profiles[std::size_t(row)].link)
                         : tr("Профилей нет. «Создать из текущего...» запоминает подключение, "
                              "которое действует сейчас."));
    m_noteTE->setPlainText(any ? m_profiles[std::size_t(row)].note : QString());
    m_noteTE->setEnabled(any);
    m_noteOf = any ? row : -1;
    for (QPushButton *button : {m_renameB, m_removeB, m_connectB})
        button->setEnabled(any);
}

// The note goes to the file when the user leaves it: another profile, a change, the dialog's end.
void ProfilesDialog::storeNote()
{
    // m_noteOf is -1 while the editor shows no profile's note.
    if (m_noteOf < 0 || m_noteOf >= int(m_profiles.size()))
        return;
    QString &note = m_profiles[std::size_t(m_noteOf)].note;
    // Unchanged text ends here, so merely walking through the list does not write the file.
    if (note == m_noteTE->toPlainText())
        return;
    note = m_noteTE->toPlainText();
    save();
}

void ProfilesDialog::save()
{
    // A file that cannot be written is told by the program's one reporter of failed saves.
    modbus::ConnectionProfiles::save(m_profiles);
}

// Tells the user what is wrong with the name and returns false, or returns true in silence.
// `except` is the row being renamed, which may keep its own name; -1 exempts none. The comparison
// ignores spaces around the new name but not case, so names differing only in case are both
// accepted.
bool ProfilesDialog::nameUsable(const QString &name, int except)
{
    QString problem;
    if (name.trimmed().isEmpty())
        problem = tr("Укажите имя профиля.");
    for (std::size_t i = 0; i < m_profiles.size() && problem.isEmpty(); ++i)
        if (int(i) != except && m_profiles[i].name == name.trimmed())
            problem = tr("Профиль «%1» уже есть.").arg(name.trimmed());
    if (problem.isEmpty())
        return true;
    QMessageBox::warning(this, windowTitle(), problem);
    return false;
}

bool ProfilesDialog::createFromCurrent(const QString &name)
{
    storeNote();
    if (!nameUsable(name, -1))
        return false;
    // Only the link is replaced below when it is unset; the slave address is the device's either
    // way.
    modbus::LinkSettings current{m_client.settings(), m_device.slaveId()};
    // Before the first connection the client has applied nothing: the stored link is the one.
    if (current.link.baud == 0)
        current.link = modbus::LinkSettings::load().link;
    m_profiles.push_back({name.trimmed(), current, QString()});
    save();
    showProfiles();
    // showProfiles() kept the old row; moving to the new profile makes its empty note ready for
    // typing.
    m_listLW->setCurrentRow(int(m_profiles.size()) - 1);
    return true;
}

bool ProfilesDialog::rename(int row, const QString &name)
{
    // The name is checked last, so a row out of range is refused without a message.
    if (row < 0 || row >= int(m_profiles.size()) || !nameUsable(name, row))
        return false;
    storeNote();
    m_profiles[std::size_t(row)].name = name.trimmed();
    save();
    showProfiles();
    return true;
}

void ProfilesDialog::remove(int row)
{
    if (row < 0 || row >= int(m_profiles.size()))
        return;
    // Before the erase, while m_noteOf still matches the vector: an edited note of another profile
    // is kept, and the indices behind the erased row shift only afterwards.
    storeNote();
    m_profiles.erase(m_profiles.begin() + row);
    save();
    showProfiles();
}

void ProfilesDialog::connectTo(int row)
{
    if (row < 0 || row >= int(m_profiles.size()))
        return;
    storeNote();
    device::useLink(m_client, m_device, m_profiles[std::size_t(row)].link);
    accept();
}

void ProfilesDialog::askCreate()
{
    bool ok = false;
    // Suggests a number one past the count, 3 when there are two profiles. The name that comes
    // back is checked by createFromCurrent().
    const QString name =
        QInputDialog::getText(this, tr("Новый профиль"), tr("Имя профиля:"), QLineEdit::Normal,
                              tr("Профиль %1").arg(m_profiles.size() + 1), &ok);
    if (ok)
        createFromCurrent(name);
}

void ProfilesDialog::askRename()
{
    const int row = selected();
    if (row < 0)
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("Переименовать профиль"), tr("Имя профиля:"),
                              QLineEdit::Normal, m_profiles[std::size_t(row)].name, &ok);
    if (ok)
        rename(row, name);
}

void ProfilesDialog::askRemove()
{
    const int row = selected();
    if (row < 0)
        return;
    const auto answer = QMessageBox::question(
        this, windowTitle(), tr("Удалить профиль «%1»?").arg(m_profiles[std::size_t(row)].name));
    if (answer == QMessageBox::Yes)
        remove(row);
}

// Accepting, rejecting and closing the dialog all come through here, so a note still being edited
// is stored whichever way the dialog ends.
void ProfilesDialog::done(int result)
{
    storeNote();
    QDialog::done(result);
}

} // namespace gui
