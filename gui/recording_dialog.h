#pragma once
#include <QDialog>

class QLineEdit;

namespace gui {

class WholeSpinBox;

// Asks where to record and at what rate: the file, and one row per interval (the interval's last
// block) or every block. The rate chosen is kept for the next recording.
class RecordingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordingDialog(QWidget *parent = nullptr);

    QString path() const;
    // RowPacer::EVERY_BLOCK, or milliseconds per row.
    int intervalMs() const;
    void setPath(const QString &path);
    void setIntervalMs(int ms);

    // The interval the last accepted dialog chose; the default before any.
    static int storedIntervalMs();

    void accept() override;

private:
    void browse();

    QLineEdit *m_path = nullptr;
    WholeSpinBox *m_interval = nullptr;
};

} // namespace gui
