#include "gui/recording_field.h"

#include "gui/csv_recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

namespace gui {

namespace {

// The sign of a recording everywhere: a red dot, as high as the text beside it.
QPixmap recordingDot(int size, qreal devicePixelRatio)
{
    QPixmap dot(QSize(size, size) * devicePixelRatio);
    dot.setDevicePixelRatio(devicePixelRatio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD0, 0x20, 0x20));
    const qreal margin = size / 6.0;
    painter.drawEllipse(QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return dot;
}

} // namespace

RecordingField::RecordingField(const CsvRecorder &recorder, QWidget *parent)
    : QWidget(parent), m_recorder(recorder), m_icon(new QLabel(this)), m_rows(new QLabel(this))
{
    setObjectName(QStringLiteral("recordingField"));
    // Small already: the link-health field beside it is the one that gives way.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(m_icon);
    layout->addWidget(m_rows);
    m_icon->setPixmap(recordingDot(fontMetrics().height(), devicePixelRatioF()));
    connect(&recorder, &CsvRecorder::rowsWritten, this, &RecordingField::refresh);
    connect(&recorder, &CsvRecorder::stopped, this, &RecordingField::refresh);
    connect(&recorder, &CsvRecorder::failed, this, &RecordingField::refresh);
    refresh();
}

void RecordingField::refresh()
{
    const bool recording = m_recorder.isRecording();
    setVisible(recording);
    if (!recording)
        return;
    m_rows->setText(QLocale().toString(qulonglong(m_recorder.rows())));
    const QString toolTip = QStringLiteral("%1\n%2").arg(
        QCoreApplication::translate("MainWindow", "Запись: %1, строк: %2")
            .arg(QFileInfo(m_recorder.path()).fileName())
            .arg(m_recorder.rows()),
        QDir::toNativeSeparators(m_recorder.path()));
    setToolTip(toolTip); // the labels, which have none of their own, pass theirs on to it
}

QString RecordingField::text() const
{
    return m_rows->text();
}

} // namespace gui
