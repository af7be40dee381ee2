#pragma once
#include "modbus/error_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads a FIFO as another program would, from a thread of its own, until its writer closes it:
//
//     FifoReader reader(path);   // open for reading now, so a writer finds a reader
//     save(path);
//     QCOMPARE(reader.wait(), expected);
//
// Bounded: it gives up after 20 s without a writer's end.
class FifoReader
{
public:
    explicit FifoReader(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd >= 0)
            m_thread = std::thread([this] { drain(); });
    }
    ~FifoReader() { wait(); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // What the writer sent, once it has closed its end.
    QByteArray wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_data;
    }

private:
    void drain()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char chunk[4096];
        bool writerSeen = false;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got > 0) {
                writerSeen = true;
                m_data.append(chunk, int(got));
            } else if (got == 0 && writerSeen) {
                return; // the writer has closed: all it wrote is here
            } else if (got == 0) {
                // No writer yet: a FIFO without one reads as its end at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    int m_fd = -1;
    std::thread m_thread;
    QByteArray m_data;
};

// A folder on a disk with little or no room left: a small tmpfs mounted in a mount namespace of
// this process alone (gone with it, whatever happens to the test), where the tests may mount
// one; else a plain folder with the file-size limit of setrlimit(RLIMIT_FSIZE), which a save
// meets as EFBIG instead of ENOSPC:
//
//     SmallDisk disk;
//     QVERIFY2(disk.mount(), ...);  // then create what must be there already
//     QVERIFY(disk.fill(0));        // no room for anything more
//     { const auto limit = disk.limited(); save(disk.folder() + "/x"); }
class SmallDisk
{
public:
    SmallDisk() = default;
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mount()
    {
        if (!m_dir.isValid())
            return false;
        m_mounted = ownMountNamespace()
                    && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                               "size=256k")
                           == 0;
        return true;
    }
    QString folder() const { return m_dir.path(); }
    // The error number a write meets once the room is used up.
    int errnum() const { return m_mounted ? ENOSPC : EFBIG; }
    bool isTmpfs() const { return m_mounted; }

    // Leaves room for about `room` bytes more (whole pages of 4 KiB on tmpfs).
    bool fill(qint64 room)
    {
        m_room = room;
        if (!m_mounted)
            return true;
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        return filler.resize(std::max<qint64>(0, filler.size() - room));
    }

    // The file-size limit, for as long as the returned object lives, where there is no tmpfs.
    // A child process started meanwhile inherits it.
    struct Limit
    {
        explicit Limit(qint64 bytes) : m_active(bytes >= 0)
        {
            if (!m_active)
                return;
            std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            ::getrlimit(RLIMIT_FSIZE, &m_previous);
            rlimit limit = m_previous;
            limit.rlim_cur = rlim_t(bytes);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~Limit()
        {
            if (m_active)
                ::setrlimit(RLIMIT_FSIZE, &m_previous);
        }
        Limit(const Limit &) = delete;
        Limit &operator=(const Limit &) = delete;
        bool m_active;
        rlimit m_previous{};
    };
    std::unique_ptr<Limit> limited() const
    {
        return std::make_unique<Limit>(m_mounted ? -1 : m_room);
    }

    // Names in the folder, the filler left out: a failed save leaves no temporary file behind.
    QStringList files() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    static bool ownMountNamespace()
    {
        static const bool own =
            ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return own;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    qint64 m_room = 0;
};

// The places a save may be pointed at, one row each: the test names the file a saver writes
// and checks what reached it. A save into a regular file, a FIFO with a reader or a character
// device works; a folder, a path through a missing folder or a full disk is refused, and the
// earlier file stays as it was.
class SaveTarget
{
public:
    enum Kind {
        RegularFile,
        NewFile,
        FifoWithReader,
        CharacterDevice,
        Folder,
        MissingFolder,
        FullDisk,
    };

    static constexpr const char *EARLIER = "earlier content\n";

    static void addColumns()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("works");
    }
    struct Row
    {
        const char *name;
        int target;
        bool works;
    };
    // A recording writes into its file as it goes, so a full disk is met in the middle of it and
    // checked there; `fullDisk` false leaves that row out.
    static std::vector<Row> rows(bool fullDisk = true)
    {
        std::vector<Row> all{
            {"regular file, replaced", RegularFile, true},
            {"new file", NewFile, true},
            {"FIFO with a reader", FifoWithReader, true},
            {"character device", CharacterDevice, true},
            {"folder", Folder, false},
            {"missing folder", MissingFolder, false},
        };
        if (fullDisk)
            all.push_back({"full disk", FullDisk, false});
        return all;
    }
    static void addRows(bool fullDisk = true)
    {
        for (const Row &row : rows(fullDisk))
            QTest::newRow(row.name) << row.target << row.works;
    }

    // Creates the target of the row; false when it cannot be made here.
    bool setUp(int kind, const QString &name)
    {
        m_kind = Kind(kind);
        switch (m_kind) {
        case RegularFile:
            m_path = m_dir.filePath(name);
            return write(m_path, EARLIER);
        case NewFile:
            m_path = m_dir.filePath(name);
            return true;
        case FifoWithReader:
            m_path = m_dir.filePath(name);
            if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
                return false;
            m_reader = std::make_unique<FifoReader>(m_path);
            return m_reader->isOpen();
        case CharacterDevice:
            m_path = QStringLiteral("/dev/null");
            return true;
        case Folder:
            m_path = m_dir.filePath(name);
            return QDir().mkpath(m_path);
        case MissingFolder:
            m_path = m_dir.filePath(QStringLiteral("missing/") + name);
            return true;
        case FullDisk:
            m_disk = std::make_unique<SmallDisk>();
            if (!m_disk->mount())
                return false;
            m_path = m_disk->folder() + QLatin1Char('/') + name;
            return write(m_path, EARLIER) && m_disk->fill(0);
        }
        return false;
    }

    QString path() const { return m_path; }
    // Around the save: the file-size limit where the full disk is not a tmpfs.
    std::unique_ptr<SmallDisk::Limit> limited() const
    {
        return m_disk ? m_disk->limited() : std::make_unique<SmallDisk::Limit>(-1);
    }

    // After a save that worked: what reached the target (nothing to read from a device).
    QByteArray delivered()
    {
        if (m_reader)
            return m_reader->wait();
        if (m_kind == CharacterDevice)
            return QByteArray();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The words a refused save must give.
    QString reason() const
    {
        switch (m_kind) {
        case Folder:
            return QStringLiteral("это папка");
        case MissingFolder:
            return QStringLiteral("папки %1 нет")
                .arg(QDir::toNativeSeparators(m_dir.filePath("missing")));
        case FullDisk:
            return modbus::systemErrorText(m_disk->errnum());
        default:
            return QString();
        }
    }

    // After a refused save: nothing was changed or left behind.
    QString damage() const
    {
        struct stat st;
        const bool exists = ::stat(QFile::encodeName(m_path).constData(), &st) == 0;
        switch (m_kind) {
        case Folder:
            return exists && S_ISDIR(st.st_mode) ? QString() : QStringLiteral("folder gone");
        case MissingFolder:
            return QDir(m_dir.filePath("missing")).exists() ? QStringLiteral("folder made")
                                                            : QString();
        case FullDisk: {
            QFile file(m_path);
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != EARLIER)
                return QStringLiteral("the earlier file was damaged");
            const QStringList files = m_disk->files();
            return files.size() == 1 ? QString() : QStringLiteral("left: ") + files.join(' ');
        }
        default:
            return QString();
        }
    }

    // After a save that worked: the node is still of its kind, and no temporary file stayed.
    QString kindChanged() const
    {
        struct stat st;
        if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
            return QStringLiteral("gone");
        const bool same = m_kind == FifoWithReader    ? S_ISFIFO(st.st_mode)
                          : m_kind == CharacterDevice ? S_ISCHR(st.st_mode)
                                                      : S_ISREG(st.st_mode);
        if (!same)
            return QStringLiteral("the node was replaced");
        if (m_kind == CharacterDevice)
            return QString();
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::System);
        return files.size() == 1 ? QString() : QStringLiteral("left: ") + files.join(' ');
    }

private:
    static bool write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QTemporaryDir m_dir;
    Kind m_kind = RegularFile;
    QString m_path;
    std::unique_ptr<FifoReader> m_reader;
    std::unique_ptr<SmallDisk> m_disk;
};
