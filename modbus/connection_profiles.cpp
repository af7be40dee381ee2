/*
 * Keeps two lists of connections in the application's settings, the named profiles and the ones
 * used last, and turns a connection into text or compares it with another. Both lists go through
 * the same pair of array helpers, and the link's own keys are read and written by LinkSettings. No
 * list is kept in memory between calls: each load reads the stored array, and each change reads it
 * first and then writes the whole array anew. Entries that fail to read are treated differently:
 * the profiles carry them over a save, the recent list drops them.
 */
#include "modbus/connection_profiles.h"

#include "settings/sync.h"

#include <QSettings>
#include <QVariantMap>

#include <algorithm>

namespace modbus {

namespace {

const QString PROFILES = QStringLiteral("profiles");
const QString RECENT = QStringLiteral("recent_connections");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_NOTE = QStringLiteral("note");
// Far more than anyone keeps; a "size" edited into the millions would read for minutes.
constexpr int MAX_ENTRIES = 1000;
// A name over this length gets the whole entry left out by loadAll(), while a note over its own
// limit is only cut.
constexpr int MAX_NAME_LENGTH = 200;
constexpr int MAX_NOTE_LENGTH = 10000;

// The entries of an array group, each read by `read` while the settings stand in it.
template <typename Read> void readArray(const QString &array, Read read)
{
    QSettings settings;
    const int size = std::min(settings.beginReadArray(array), MAX_ENTRIES);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        read(settings, i);
    }
    settings.endArray();
}

// Replaces the whole array with `size` entries, each filled by `write` while the settings stand in
// it; the result is that of the final sync.
template <typename Write> bool writeArray(const QString &array, int size, Write write)
{
    QSettings settings;
    // Without this, a shorter list would leave the old entries' keys behind: going from 5 entries
    // to 3, the keys of entries 4 and 5 would stay in the file.
    settings.remove(array);
    settings.beginWriteArray(array, size);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        write(settings, i);
    }
    settings.endArray();
    return ::settings::sync(settings);
}

} // namespace

QString linkText(const LinkSettings &link)
{
    const Settings &s = link.link;
    QString where = connectionStr(s);
    if (s.connectionType == ConnectionType::Rtu)
        where += QStringLiteral(", %1 %2%3%4")
                     .arg(s.baud)
                     .arg(s.dataBits)
                     .arg(QLatin1Char(s.parity))
                     .arg(s.stopBits);
    return ConnectionProfiles::tr("%1, адрес %2").arg(where).arg(link.slaveId);
}

// Time-outs, attempts and the other tuning values are not compared, so links that differ only in
// these count as the same.
bool sameConnection(const LinkSettings &a, const LinkSettings &b)
{
    const Settings &x = a.link;
    const Settings &y = b.link;
    if (x.connectionType != y.connectionType || a.slaveId != b.slaveId)
        return false;
    // Only the fields of the transport in use count; a serial port stored beside a TCP address
    // makes no difference.
    if (x.connectionType == ConnectionType::Tcp)
        return x.tcpAddress == y.tcpAddress && x.tcpPort == y.tcpPort;
    return x.serialPort == y.serialPort && x.baud == y.baud && x.parity == y.parity
           && x.dataBits == y.dataBits && x.stopBits == y.stopBits;
}

namespace {

// Every profile as load() reads it; the keys of each one left out go to `unreadable`, if given.
ConnectionProfiles::Loaded loadAll(std::vector<QVariantMap> *unreadable)
{
    ConnectionProfiles::Loaded loaded;
    readArray(PROFILES, [&](const QSettings &settings, int index) {
        const QString name = settings.value(KEY_NAME).toString().trimmed();
        QString badKey;
        const std::optional<LinkSettings> link = LinkSettings::read(settings, &badKey);
        // The first check that fails gives the reason. Names are compared with accepted profiles
        // only, so when the first of two namesakes has a bad link, the second still loads.
        QString problem;
        if (name.isEmpty() || name.size() > MAX_NAME_LENGTH)
            problem =
                ConnectionProfiles::tr("профиль %1 пропущен: у него нет имени").arg(index + 1);
        else if (std::any_of(loaded.profiles.begin(), loaded.profiles.end(),
                             [&name](const ConnectionProfile &p) { return p.name == name; }))
            problem = ConnectionProfiles::tr("профиль «%1» пропущен: это имя уже есть").arg(name);
        else if (!link)
            problem =
                ConnectionProfiles::tr("профиль «%1» пропущен: ключ %2 отсутствует или неверен")
                    .arg(name, badKey);
        if (problem.isEmpty()) {
            const QString note = settings.value(KEY_NOTE).toString().left(MAX_NOTE_LENGTH);
            loaded.profiles.push_back({name, *link, note});
            return;
        }
        // The text goes in as an argument, not as the format, since a profile name may contain
        // percent signs.
        qWarning("%s", qUtf8Printable(problem));
        loaded.warnings << problem;
        // Appended together with the warning, so one index serves both lists; find() relies on it.
        loaded.skippedNames << name;
        if (unreadable) {
            QVariantMap keys;
            for (const QString &key : settings.childKeys())
                keys.insert(key, settings.value(key));
            unreadable->push_back(keys);
        }
    });
    return loaded;
}

} // namespace

ConnectionProfiles::Loaded ConnectionProfiles::load()
{
    return loadAll(nullptr);
}

// The profiles that cannot be read stay in the file as they are, after the others: the user may
// want to mend them by hand, and a save from the window must not take them away.
bool ConnectionProfiles::save(const std::vector<ConnectionProfile> &profiles)
{
    // Collected before writeArray() runs, because that removes the stored array they are read
    // from.
    std::vector<QVariantMap> unreadable;
    loadAll(&unreadable);
    const int size = int(profiles.size() + unreadable.size());
    return writeArray(PROFILES, size, [&](QSettings &settings, int i) {
        // With 2 profiles and 1 unreadable entry, size is 3 and i = 2 takes unreadable[0].
        if (std::size_t(i) >= profiles.size()) {
            const QVariantMap &keys = unreadable[std::size_t(i) - profiles.size()];
            for (auto key = keys.begin(); key != keys.end(); ++key)
                settings.setValue(key.key(), key.value());
            return;
        }
        const ConnectionProfile &profile = profiles[std::size_t(i)];
        settings.setValue(KEY_NAME, profile.name);
        settings.setValue(KEY_NOTE, profile.note);
        profile.link.write(settings);
    });
}

std::optional<ConnectionProfile> ConnectionProfiles::find(const QString &name, QString *problem)
{
    const Loaded loaded = load();
    for (const ConnectionProfile &profile : loaded.profiles)
        if (profile.name == name)
            return profile;
    // A profile of this name that could not be read says why.
    const int skipped = loaded.skippedNames.indexOf(name);
    // Reached only when no readable profile has the name, so a skipped duplicate never hides the
    // good one.
    if (skipped >= 0) {
        *problem = loaded.warnings.at(skipped);
        return std::nullopt;
    }
    *problem = tr("профиля «%1» нет").arg(name);
    return std::nullopt;
}

std::vector<LinkSettings> ConnectionProfiles::recent()
{
    std::vector<LinkSettings> links;
    readArray(RECENT, [&links](const QSettings &settings, int) {
        QString badKey;
        if (const std::optional<LinkSettings> link = LinkSettings::read(settings, &badKey))
            links.push_back(*link);
    });
    // Cut after reading, so unreadable entries take none of the places.
    if (links.size() > std::size_t(RECENT_COUNT))
        links.resize(RECENT_COUNT);
    return links;
}

bool ConnectionProfiles::noteUsed(const LinkSettings &link)
{
    std::vector<LinkSettings> links = recent();
    links.erase(std::remove_if(links.begin(), links.end(),
                               [&link](const LinkSettings &l) { return sameConnection(l, link); }),
                links.end());
    // The new link replaces its older equal, bringing its current time-outs along. With 8 stored,
    // an unknown link makes 9 and the oldest falls off; a known one makes 7, then 8, and nothing
    // else is lost.
    links.insert(links.begin(), link);
    if (links.size() > std::size_t(RECENT_COUNT))
        links.resize(RECENT_COUNT);
    return writeArray(RECENT, int(links.size()), [&links](QSettings &settings, int i) {
        links[std::size_t(i)].write(settings);
    });
}

} // namespace modbus
