#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>

namespace support {

// A recording's file: rows of text appended batch after batch, the file always ending on a whole
// row. A row cut by a full disk ("...,230.") would read as a valid, wrong value. Opened by the
// rules of FileSave's targets: a regular file is created or emptied, a FIFO or character device
// is written as it is, anything else is refused. Not copyable: it owns its descriptor.
class RowFile
{
    Q_DECLARE_TR_FUNCTIONS(support::RowFile)
public:
    struct Appended
    {
        std::int64_t rows = 0; // of the text given, the whole rows now in the file
        QString error;         // empty when all of them are; else why not, in words
    };

    RowFile() = default;
    RowFile(const RowFile &) = delete;
    RowFile &operator=(const RowFile &) = delete;
    ~RowFile() { close(); }

    // False, with the reason in `error` (in words, without the path), when it cannot be opened;
    // an open file is closed first.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Appends `text`, rows ending with '\n'. When the system takes less, the file is cut back to
    // the last whole row that did reach it; a pipe cannot be cut, but it only takes less when
    // its reader has gone.
    Appended append(const QByteArray &text);

    // A regular file that was deleted while open takes every write and keeps nothing.
    bool deleted() const;

private:
    int m_fd = -1;
    bool m_regular = false;
    qint64 m_size = 0; // a regular file's length: it ends after its last whole row
};

} // namespace support
