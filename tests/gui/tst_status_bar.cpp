#include "common/app_fixture.h"
#include "device/device.h"
#include "gui/csv_recorder.h"
#include "gui/link_health_field.h"
#include "gui/mainwindow.h"
#include "gui/recording_field.h"
#include "gui/state_message.h"
#include "gui/status_bar.h"
#include "gui/status_bar_fields.h"
#include "i18n/core.h"
#include "modbus/async_modbus.h"
#include "modbus/error_text.h"
#include "modbus/exchange_log.h"
#include "modbus/link_statistics.h"

#include <QDir>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// The status bar draws its message from 6 px in.
constexpr int MESSAGE_LEFT = 6;

enum class Case {
    Refused,         // a short state
    LateRecording,   // a long hint, while a recording runs
    SettingsRefused, // the longest state: refused settings, with what to do
    Stale,           // values too old: the field must still say how old
};

modbus::State stateOf(Case shown)
{
    modbus::State state;
    switch (shown) {
    case Case::Refused:
    case Case::Stale:
        state.status = modbus::Status::NoConnection;
        state.error = {ECONNREFUSED, modbus::ErrorSource::Connection};
        break;
    case Case::LateRecording:
        state.status = modbus::Status::TransactionError;
        state.error = {ETIMEDOUT, modbus::ErrorSource::Transaction};
        break;
    case Case::SettingsRefused:
        state.status = modbus::Status::NoConnection;
        state.error = {modbus::BAD_IPV4_ADDRESS, modbus::ErrorSource::Settings};
        break;
    }
    return state;
}

// What the bar draws is the message, every word of it, each line within the room it has.
bool drawnWhole(const gui::StatusBar &bar)
{
    const QStringList lines = bar.messageLines();
    const QRect room = bar.messageRect();
    if (lines.join(QLatin1Char(' ')) != bar.currentMessage() || room.left() < MESSAGE_LEFT)
        return false;
    for (const QString &line : lines) {
        if (bar.fontMetrics().horizontalAdvance(line) > room.width())
            return false;
    }
    return lines.size() <= gui::StatusBar::MAX_LINES
           && bar.height() >= lines.size() * bar.fontMetrics().height();
}

bool fitsItsHeight(gui::StatusBar &bar)
{
    const int wanted = std::max(bar.minimumHeight(), bar.sizeHint().height());
    if (bar.height() != wanted)
        bar.resize(bar.width(), wanted);
    return bar.height() == wanted;
}

QString layoutOf(const QStatusBar &bar)
{
    QStringList parts;
    for (const QObject *child : bar.children()) {
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && !widget->isWindow() && !widget->isHidden())
            parts << QStringLiteral("%1 %2+%3")
                         .arg(QString::fromLatin1(widget->metaObject()->className()))
                         .arg(widget->x())
                         .arg(widget->width());
    }
    return parts.join(QStringLiteral(", "));
}

QString describe(const gui::StatusBar &bar)
{
    return QStringLiteral("\"%1\" drawn as \"%2\" in %3 px, bar %4 px high; %5")
        .arg(bar.currentMessage(), bar.messageLines().join(QStringLiteral("|")))
        .arg(bar.messageRect().width())
        .arg(bar.height())
        .arg(layoutOf(bar));
}

} // namespace

Q_DECLARE_METATYPE(Case)

// The status bar at the widths a window is given, in both languages: the connection's state
// shows whole, the link-health field gives way first (to its compact form, then to less), a
// recording shows beside it, and stale values say how old they are. What is drawn is compared
// with the texts, as a person reads them on a screenshot; RVT52_SCREENSHOTS=<folder> keeps the
// pictures. The window's own content is wider than 800 px, so the bar is tried on its own at
// each width, and within the window at the window's width.
class TestStatusBar : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        m_window.reset();
        m_bar.reset();
        m_recorder.reset();
        m_fixture.reset();
    }

    void stateShowsWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width"); // 0: the window as it opens
        QTest::addColumn<Case>("shown");
        const std::pair<Case, const char *> cases[] = {
            {Case::Refused, "refused"},
            {Case::LateRecording, "late answers while recording"},
            {Case::SettingsRefused, "settings refused"},
            {Case::Stale, "stale values"},
        };
        for (const char *language : {"ru_RU", "en_US"}) {
            for (const int width : {800, 1024, 1280, 0}) {
                for (const auto &[shown, name] : cases) {
                    const QByteArray at =
                        width ? QByteArray::number(width) + " px" : QByteArray("the window");
                    QTest::addRow("%s, %s, %s", language, at.constData(), name)
                        << QString::fromLatin1(language) << width << shown;
                }
            }
        }
    }
    void stateShowsWhole()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(Case, shown);
        m_fixture = std::make_unique<AppFixture>();
        i18n::saveSettings(i18n::Settings{QLocale(language)});
        m_fixture->start();
        gui::StatusBar *bar = width ? standaloneBar(width) : windowBar();
        QVERIFY(bar);
        modbus::AsyncModbus &client = *m_fixture->client();
        if (shown == Case::LateRecording) {
            // One late answer: the device answers, after the time-out.
            client.linkStatistics()->exchangeLog().recordLateAnswer(std::chrono::milliseconds(307));
            QString error;
            QVERIFY2(recorder().start(m_dir.filePath(QStringLiteral("rec.csv")), &error),
                     qPrintable(error));
        }
        if (shown == Case::Stale) {
            modbus::ExchangeRecord good;
            good.slaveId = 1;
            good.functionCode = 23;
            client.linkStatistics()->exchangeLog().record(good);
        }
        const modbus::State state = stateOf(shown);
        emit client.stateUpdate(state, std::uint8_t(1));
        if (m_fields) {
            m_fields->stateMessage().show(state, std::uint8_t(1));
            // Alone on the screen, the bar is a window of its own: as high as it asks to be.
            QTRY_VERIFY(fitsItsHeight(*bar));
        }

        const QString message = bar->currentMessage();
        QVERIFY2(message.startsWith(language == QLatin1String("ru_RU")
                                        ? QStringLiteral("Cоединение: ")
                                        : QStringLiteral("Connection: ")),
                 qPrintable(message));
        // Whole: every word drawn, each line within the message's room, the bar as high as the
        // lines. One line where the field's giving way leaves room enough.
        QTRY_VERIFY2(drawnWhole(*bar), qPrintable(describe(*bar)));
        const int oneLine = bar->fontMetrics().horizontalAdvance(message);
        auto *health = bar->findChild<gui::LinkHealthField *>();
        QVERIFY(health);
        const int fieldLeast = health->minimumSizeHint().width();
        if (oneLine + fieldLeast + 100 < bar->messageRect().width() + health->width())
            QTRY_COMPARE(bar->messageLines().size(), 1);
        gui::LinkHealthField *field = health;
        QVERIFY2(!field->shownText().isEmpty(), qPrintable(layoutOf(*bar)));
        auto *recording = bar->findChild<gui::RecordingField *>();
        QVERIFY(recording);
        QCOMPARE(!recording->isHidden(), shown == Case::LateRecording);
        if (shown == Case::LateRecording) {
            // Beside the field, its count whole, and the state not given up for it.
            QVERIFY(recording->geometry().right() < field->x());
            QTRY_VERIFY(recording->width() >= recording->sizeHint().width());
            QCOMPARE(recording->text(), QLocale().toString(qulonglong(recorder().rows())));
            QVERIFY(recording->toolTip().contains(QStringLiteral("rec.csv")));
        }
        if (shown == Case::Stale) {
            QTRY_VERIFY_WITH_TIMEOUT(field->isStale(), 10000);
            const QString age = language == QLatin1String("ru_RU")
                                    ? QStringLiteral("данные устарели: ")
                                    : QStringLiteral("data stale: ");
            QTRY_VERIFY2(field->shownText().contains(age), qPrintable(field->shownText()));
        }
        keepScreenshot(*bar, QStringLiteral("%1-%2-%3")
                                 .arg(language)
                                 .arg(width ? QString::number(width) : QStringLiteral("window"))
                                 .arg(int(shown)));
    }

private:
    gui::StatusBar *standaloneBar(int width)
    {
        m_bar = std::make_unique<gui::StatusBar>();
        m_fields = new gui::StatusBarFields(*m_bar, *m_fixture->client(), recorder(), m_bar.get());
        m_bar->resize(width, m_bar->sizeHint().height());
        m_bar->show();
        if (!QTest::qWaitForWindowExposed(m_bar.get()) || m_bar->width() != width)
            return nullptr;
        return m_bar.get();
    }

    gui::StatusBar *windowBar()
    {
        m_window = std::make_unique<MainWindow>(*m_fixture->client(), *m_fixture->device());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        m_fields = nullptr; // the window shows the states itself
        return qobject_cast<gui::StatusBar *>(m_window->statusBar());
    }

    gui::CsvRecorder &recorder()
    {
        if (m_window)
            return *m_window->findChild<gui::CsvRecorder *>();
        if (!m_recorder)
            m_recorder = std::make_unique<gui::CsvRecorder>(*m_fixture->device()->mainData());
        return *m_recorder;
    }

    static void keepScreenshot(QStatusBar &bar, const QString &name)
    {
        const QString folder = QString::fromLocal8Bit(qgetenv("RVT52_SCREENSHOTS"));
        if (folder.isEmpty())
            return;
        // The layouts asked for meanwhile, done: the picture shows what a person sees.
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        bar.grab().save(QDir(folder).filePath(name + ".png"));
    }

    QTemporaryDir m_dir; // a recording's file stays until the recorder has stopped
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<gui::CsvRecorder> m_recorder; // goes after the bar that shows it
    std::unique_ptr<gui::StatusBar> m_bar;
    gui::StatusBarFields *m_fields = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

QTEST_APPLESS_MAIN(TestStatusBar)
#include "tst_status_bar.moc"
