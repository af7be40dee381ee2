#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The simulator's calibration memory file (--eeprom FILE): one byte per address, the nine
// parameters in the ten bytes from address 257.
namespace calibration_memory {

// Where a memory file is kept when the test measures while it writes: the simulator syncs the
// file to the disk at every write, and on a loaded machine a sync to a disk can outlast the
// client's time-outs. A sync in memory cannot. The folder's template for a QTemporaryDir.
inline QString fastFolderTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/rvt52-memory-XXXXXX");
}

constexpr int FIRST = 257;
constexpr int SIZE = 10;

// 100 % for the six phase calibrations, 12.3 V voltage filter, 1.20 % current filter, 100.0 A
// transformer rating.
inline QByteArray standard()
{
    return QByteArray::fromHex("6464646464647B18E803");
}

inline bool write(const QString &path, const QByteArray &parameters)
{
    QFile f(path);
    const QByteArray memory = QByteArray(FIRST, char(0xFF)) + parameters;
    return f.open(QIODevice::WriteOnly) && f.write(memory) == memory.size();
}

// The ten parameter bytes as the file holds them now; empty when the file cannot be read.
inline QByteArray read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll().mid(FIRST, SIZE);
}

// The whole file, to tell that nothing at all changed.
inline QByteArray whole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace calibration_memory
