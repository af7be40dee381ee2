/*
 * Checks the service report from its HTML text up to the files the program saves. The first tests
 * fill the report's data by hand, render it and read the HTML back with parse(), which turns table
 * rows into a map keyed by the first cell. Others save to PDF and HTML, to ordinary and failing
 * targets, and look for the same texts through fileText(). The last ones run the main window
 * against simulators over TCP and check that a saved report holds what the present device
 * answered, and nothing of an earlier one.
 */
#include "app/version.h"
#include "common/app_fixture.h"
#include "common/calibration_memory.h"
#include "common/modbus_settings.h"
#include "common/save_targets.h"
#include "common/simulator.h"
#include "device/calibration_protocol.h"
#include "device/core.h"
#include "device/eeprom.h"
#include "device/main_data.h"
#include "gui/mainwindow.h"
#include "gui/report_dialog.h"
#include "gui/service_report.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cerrno>
#include <memory>

using device::main_data::Param;
using gui::ServiceReport;

namespace {

// Product code 1234, versions 1.10 and 2.3, J2 and a reliable phase sequence, 230.5/231.0/
// 229.9 V, 5.0/0.0/12.3 A, -10.0/1.5/0.0 kW, 50.00 Hz, relay 2 on.
device::main_data::Block sampleBlock()
{
    // Raw register values, scaled as the report prints them: 2305 is 230.5 V and 50 is 5.0 A in
    // tenths, 5000 is 50.00 Hz in hundredths. 0xFF9C is a signed word, -100, so -10.0 kW. A
    // version keeps its major number in the high byte: 0x010A is 1 and 10, printed as 1.10 and not
    // 1.1.
    return {1234,   0x010A, 0x0203, 0x0021, 2305,   2310,   2299,   50,     0, 123,
            0xFF9C, 15,     0,      5000,   0x00AB, 0x1A2B, 0x00FF, 0x0002, 7};
}

// A report with every section filled. The block, the calibration and the report itself have
// different times, so a section that prints the wrong one is noticed. The slave address is 3,
// unlike the simulator's 1.
gui::ServiceReportData sampleData()
{
    gui::ServiceReportData data;
    data.site = QStringLiteral("ПС «Северная», ячейка 12");
    data.serialNumber = QStringLiteral("RVT-0042871");
    data.engineer = QStringLiteral("Иванов И. И.");
    data.time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    data.version = QStringLiteral("1.2.3");
    data.connection = QStringLiteral("TCP 127.0.0.1:502");
    data.slaveId = 3;
    data.origin = QStringLiteral("TCP 127.0.0.1:502, адрес 3");
    data.block = sampleBlock();
    data.blockTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 5));
    // Only two of the calibration values are set; the others stay unknown and have to appear as a
    // dash.
    data.calibration[0] = 100;   // voltage calibration, phase A
    data.calibration[8] = 150.5; // current-transformer rating
    data.calibrationTime = QDateTime(QDate(2024, 5, 5), QTime(23, 59, 0));
    data.trends = QImage(40, 30, QImage::Format_ARGB32);
    data.trends.fill(Qt::blue);
    data.trendsTime = data.blockTime;
    modbus::LinkHealth link;
    link.counts = {1520, 3, 1, 0, 2}; // good, timeouts, frames, exceptions, connection
    // Chosen to need rounding: 12.04 is printed as 12.0 and 8.06 as 8.1.
    link.exchangesPerSecond = 12.04;
    link.lastRoundTripMs = 8.06; // the average stays unknown
    link.lastError = ETIMEDOUT;
    data.link = link;
    return data;
}

// The report's tables as rows of cell texts, by the first cell; and its image sources.
struct Parsed
{
    // A later row with the same first cell replaces the earlier one, so a label looked up here
    // should occur once in the report. The value holds the remaining cells, without the label.
    QMap<QString, QStringList> rows;
    QStringList images;
    // A phrase that markup splits gets an extra space at the split, so a text searched for here
    // has to lie within one node.
    QString text; // every text node, joined by spaces
    QString error;
};

// Reads the HTML as XML, which is stricter than a browser: an unclosed tag or an entity XML does
// not know, such as nbsp, ends the reading with an error. Callers check error first, since the
// rows read before it are kept. Rows are collected for flat tables; a table within a cell would
// clear the cells of the outer row.
Parsed parse(const QString &html)
{
    Parsed parsed;
    QXmlStreamReader xml(html);
    QStringList cells;
    QString cellText;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("tr"))
            cells.clear();
        else if (xml.isStartElement() && xml.name() == QLatin1String("img"))
            parsed.images << xml.attributes().value(QLatin1String("src")).toString();
        else if (xml.isStartElement()
                 && (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")))
            cellText.clear();
        else if (xml.isCharacters()) {
            // Appended rather than assigned, because a cell with inline markup arrives as several
            // text nodes. The start of the next cell empties it.
            cellText += xml.text();
            parsed.text += xml.text() + QLatin1Char(' ');
        } else if (xml.isEndElement()
                   && (xml.name() == QLatin1String("td") || xml.name() == QLatin1String("th")))
            cells << cellText;
        else if (xml.isEndElement() && xml.name() == QLatin1String("tr") && !cells.isEmpty())
            parsed.rows.insert(cells.first(), cells.mid(1));
    }
    // atEnd() is also true after an error, so the loop stops in both cases and only this check
    // tells them apart.
    if (xml.hasError())
        parsed.error = xml.errorString();
    return parsed;
}

} // namespace

class TestServiceReport : public QObject
{
    Q_OBJECT
private slots:
    // A fresh application for each test and data row, while m_dir stays the same for all of them.
    // A failed check here keeps the test function from running.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_fixture = std::make_unique<AppFixture>();
        m_fixture->startWithSourceTexts();
    }
    void cleanup() { m_fixture.reset(); }

    // Follows the values of sampleData() to the printed rows. Each row is compared with its full
    // list of cells, so an additional or missing cell fails as well as a wrong number.
    void htmlHoldsEverySection()
    {
        const Parsed report = parse(ServiceReport::html(sampleData(), QStringLiteral("t.png")));
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        const QMap<QString, QStringList> &rows = report.rows;
        QCOMPARE(rows.value("Дата и время"), QStringList{"2024-05-06 07:08:09"});
        QCOMPARE(rows.value("Версия программы"), QStringList{"1.2.3"});
        QCOMPARE(rows.value("Подключение"), QStringList{"TCP 127.0.0.1:502"});
        QCOMPARE(rows.value("Адрес устройства"), QStringList{"3"});
        QCOMPARE(rows.value("Код изделия"), QStringList{"1234"});
        QCOMPARE(rows.value("Версия протокола"), QStringList{"1.10"});
        QCOMPARE(rows.value("Версия ПО"), QStringList{"2.3"});
        QCOMPARE(rows.value("Напряжение"), (QStringList{"230.5 В", "231.0 В", "229.9 В"}));
        QCOMPARE(rows.value("Ток"), (QStringList{"5.0 А", "0.0 А", "12.3 А"}));
        QCOMPARE(rows.value("Частота"), QStringList{"50.00 Гц"});
        // The sign has to survive: read as unsigned, 0xFF9C would be 65436 and print as 6543.6.
        QCOMPARE(rows.value("Активная мощность"), QStringList{"-10.0 кВт"});
        QCOMPARE(rows.value("Полная мощность"), QStringList{"1.5 кВ·А"});
        QCOMPARE(rows.value("Код нажатой клавиши"), QStringList{"00FF"});
        QCOMPARE(rows.value("J2"), QStringList{"да"});
        QCOMPARE(rows.value("J3"), QStringList{"нет"});
        QCOMPARE(rows.value("Чередование фаз определено достоверно"), QStringList{"да"});
        QCOMPARE(rows.value("Реле 1"), QStringList{"нет"});
        QCOMPARE(rows.value("Реле 2"), QStringList{"да"});
        QCOMPARE(rows.value("Калибровка напряжения, фаза A"), QStringList{"100 %"});
        // No value was set for this channel, so it shows a dash and not a zero, which would look
        // like a reading.
        QCOMPARE(rows.value("Калибровка тока, фаза C"), QStringList{"—"});
        QCOMPARE(rows.value("Номинал трансформатора тока"), QStringList{"150.5 А"});
        QCOMPARE(report.images, QStringList{"t.png"});
        QCOMPARE(rows.value("Успешных обменов"), QStringList{"1520"});
        QCOMPARE(rows.value("Ошибок: нет ответа"), QStringList{"3"});
        QCOMPARE(rows.value("Ошибок: ошибка CRC или кадра"), QStringList{"1"});
        QCOMPARE(rows.value("Ошибок: исключение"), QStringList{"0"});
        QCOMPARE(rows.value("Ошибок: ошибка соединения"), QStringList{"2"});
        QCOMPARE(rows.value("Обменов в секунду"), QStringList{"12.0"});
        QCOMPARE(rows.value("Время ответа, последнее"), QStringList{"8.1 мс"});
        // The average was left unset in sampleData(); unknown and zero must not look the same.
        QCOMPARE(rows.value("Время ответа, среднее за секунду"), QStringList{"—"});
        QCOMPARE(rows.value("Последняя ошибка"),
                 QStringList{QStringLiteral("нет ответа (тайм-аут)")});
        // Each section says where and when its data came from: identity, values, signals and
        // trends from the block, the calibration a day earlier, the link as of the report.
        QCOMPARE(report.text.count("получено 07:08:05 с TCP 127.0.0.1:502, адрес 3"), 4);
        QCOMPARE(report.text.count("получено 2024-05-05 23:59:00 с TCP 127.0.0.1:502, адрес 3"), 1);
        QCOMPARE(report.text.count("получено 07:08:09 с TCP 127.0.0.1:502, адрес 3"), 1);
    }

    // Takes away the block, the calibration, the trends and the link, but leaves their times set.
    // A section without data must not print its time, hence no "получено" anywhere. Trends and
    // link have no "no data" line: their sections are left out.
    void whatIsNotKnownIsSaid()
    {
        gui::ServiceReportData data = sampleData();
        data.block.clear();
        data.calibration.fill(std::nullopt);
        data.trends = QImage();
        data.link.reset();
        const Parsed report = parse(ServiceReport::html(data, QStringLiteral("t.png")));
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        // The device, its values, its signals and its calibration: no data, and no numbers.
        QCOMPARE(report.text.count("нет данных с текущего подключения"), 4);
        QVERIFY(!report.text.contains("получено"));
        QVERIFY(!report.rows.contains("Код изделия"));
        QVERIFY(!report.rows.contains("Напряжение"));
        QVERIFY(!report.rows.contains("Реле 2"));
        QVERIFY(!report.rows.contains("Калибровка напряжения, фаза A"));
        QVERIFY(report.images.isEmpty());
        QVERIFY(!report.text.contains("Графики"));
        QVERIFY(!report.rows.contains("Успешных обменов"));
    }

    // The session's last calibration against a reference, channel by channel.
    void adjustmentSection()
    {
        // The sample has no adjustment, and the report has to say that none was made in this
        // session, rather than drop the section.
        gui::ServiceReportData data = sampleData();
        const Parsed none = parse(ServiceReport::html(data, QStringLiteral("t.png")));
        QVERIFY(none.text.contains("Калибровка по эталону"));
        QVERIFY(none.text.contains("в этом сеансе не проводилась"));

        device::calibration::Protocol p;
        p.started = QDateTime(QDate(2024, 5, 6), QTime(7, 0, 1));
        p.finished = QDateTime(QDate(2024, 5, 6), QTime(7, 0, 12));
        // Product 52 at address 1, unlike the product 1234 at address 3 of the report's own block.
        // The row checked below therefore has to come from the protocol's identity and not from
        // the device of the report.
        p.identity = {52, 0x0102, 0x0107, 1, QStringLiteral("TCP 127.0.0.1:502")};
        p.settings.references[0] = 230.0;
        p.outcome = device::calibration::Outcome::Passed;
        p.message = QStringLiteral("Все каналы в допуске.");
        p.written = true;
        p.backupPath = QStringLiteral("/data/backups/calibration-52.json");
        device::calibration::ChannelRecord r;
        r.channel = 0;
        r.reference = 230.0;
        // The error is the mean against the reference, in percent: (227.4 - 230) / 230 is -1.13
        // before, and (229.7 - 230) / 230 is -0.13 after. The row below holds both, each next to
        // its mean.
        r.before = {10, 227.4, 0.1, 227.2, 227.6};
        r.after = device::calibration::Statistics{10, 229.7, 0.1, 229.5, 229.9};
        r.oldValue = 100;
        r.newValue = 101;
        r.proposal = device::calibration::Proposal::Change;
        p.channels.push_back(r);
        data.adjustment = p;
        data.adjustmentPath = QStringLiteral("/data/protocols/protocol-52.json");
        const Parsed report = parse(ServiceReport::html(data, QStringLiteral("t.png")));
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QCOMPARE(report.rows.value("Проведена"),
                 QStringList{"2024-05-06 07:00:01 — 2024-05-06 07:00:12"});
        QCOMPARE(report.rows.value("Устройство и подключение"),
                 QStringList{"изделие 52, TCP 127.0.0.1:502, адрес 1"});
        QCOMPARE(report.rows.value("Итог"), QStringList{"Все каналы в допуске."});
        QCOMPARE(report.rows.value("Резервная копия"),
                 QStringList{"/data/backups/calibration-52.json"});
        QCOMPARE(report.rows.value("Протокол"), QStringList{"/data/protocols/protocol-52.json"});
        // In order: reference, mean and error before, old and new calibration value, mean and
        // error after, verdict.
        QCOMPARE(report.rows.value("Напряжение A"),
                 (QStringList{"230.0 В", "227.40 В", "-1.13", "100 %", "101 %", "229.70 В", "-0.13",
                              "в допуске"}));
        QVERIFY(!report.text.contains("не проводилась"));

        // Made with a device the program has left since: nothing of it.
        data.adjustment.reset();
        // The flag tells two empty cases apart. Without it a missing adjustment means that none
        // was made in the session; with it that statement would be false, so the section says that
        // there is no data from the present connection. The protocol's path is still set here and
        // must not bring the rows back.
        data.adjustmentOfEarlierDevice = true;
        const Parsed left = parse(ServiceReport::html(data, QStringLiteral("t.png")));
        QVERIFY(!left.rows.contains("Проведена"));
        QVERIFY(!left.text.contains("не проводилась"));
        QVERIFY(left.text.contains("нет данных с текущего подключения"));
    }

    void savedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PDF") << QStringLiteral("report.pdf");
        QTest::newRow("HTML") << QStringLiteral("report.html");
    }
    void savedFiles()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        // The format follows from the file name's suffix; a name it does not know gives an empty
        // optional, which must not be dereferenced.
        const std::optional<ServiceReport::Format> format = ServiceReport::formatOf(path);
        QVERIFY(format);
        QString error;
        QVERIFY2(ServiceReport::save(sampleData(), path, *format, &error), qPrintable(error));
        const QString text = fileText(path, *format);
        // The same texts are expected in both formats. They come from the heading, the block, the
        // calibration and the fields the engineer fills in.
        for (const char *expected :
             {"Сервисный отчёт RVT-5-2", "1.2.3", "TCP 127.0.0.1:502", "1234", "230.5 В",
              "-10.0 кВт", "150.5 А", "ПС «Северная», ячейка 12", "RVT-0042871", "Иванов И. И."})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // The document's title, as a reader's window and a file list show it.
        const QString title = QStringLiteral("Сервисный отчёт RVT-5-2 — ПС «Северная», ячейка 12");
        if (*format == ServiceReport::Format::Html) {
            // Escaped as the report has to escape it, so the check also holds for a site name with
            // an ampersand or an angle bracket.
            QVERIFY(text.contains(QStringLiteral("<title>%1</title>").arg(title.toHtmlEscaped())));
            return;
        }
        QVERIFY2(pdfInfo(path).contains(QStringLiteral("Title:") + QLatin1Char(' ')),
                 qPrintable(pdfInfo(path)));
        QVERIFY2(pdfInfo(path).contains(title), qPrintable(pdfInfo(path)));
        // Every page numbered: "1 / 2" on the first of two.
        const int pages = pdfInfo(path)
                              .section(QStringLiteral("Pages:"), 1)
                              .trimmed()
                              .section(QLatin1Char('\n'), 0, 0)
                              .toInt();
        // The number is cut from pdfinfo's output: what follows "Pages:", trimmed, up to the end
        // of its line. toInt() gives 0 when the label is missing or pdfinfo did not run, so this
        // check catches that too. The word boundaries below keep "1/2" from matching inside "11/2"
        // or "1/20".
        QVERIFY(pages >= 1);
        // pdftotext closes up the spaces around the slash.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b1\\s*/\\s*%1\\b").arg(pages))),
                 qPrintable(text));
    }

    // Asked in the report dialog, kept for the next report, and on the report the window saves.
    void fieldsAskedAndKept()
    {
        {
            // In a scope of its own, so that this dialog is gone before the next one is built;
            // what the next one shows can only come from what was stored.
            gui::ReportDialog dialog;
            dialog.setFields(
                {QStringLiteral("Шкаф 3"), QStringLiteral("SN 17"), QStringLiteral("Петров")});
            // Given without a suffix; accepting the dialog completes it to "visit.pdf".
            dialog.setPath(m_dir.filePath(QStringLiteral("visit")));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.path(), m_dir.filePath(QStringLiteral("visit.pdf")));
        }
        gui::ReportDialog next;
        QCOMPARE(next.fields().site, QStringLiteral("Шкаф 3"));
        QCOMPARE(next.fields().serialNumber, QStringLiteral("SN 17"));
        QCOMPARE(next.fields().engineer, QStringLiteral("Петров"));
        // Only the directory is expected to be kept, the file name of the next report being left
        // open.
        QCOMPARE(QFileInfo(next.path()).absolutePath(), QDir(m_dir.path()).absolutePath());

        MainWindow window(*m_fixture->client(), *m_fixture->device());
        const QString path = m_dir.filePath(QStringLiteral("fields.html"));
        // Saved without any dialog: the window has to find the stored fields by itself.
        QVERIFY(window.saveReport(path));
        const Parsed report = parse(fileText(path, ServiceReport::Format::Html));
        QCOMPARE(report.rows.value("Объект"), QStringList{"Шкаф 3"});
        QCOMPARE(report.rows.value("Заводской номер"), QStringList{"SN 17"});
        QCOMPARE(report.rows.value("Инженер"), QStringList{"Петров"});
    }

    // Whole or not at all, in either format: a full disk keeps the earlier report of the name.
    void saveTargets_data()
    {
        // Adds the columns of the target and the expected outcome. The name comes after them, and
        // the values of each row have to be given in that same order.
        SaveTarget::addColumns();
        QTest::addColumn<QString>("name");
        for (const char *name : {"report.pdf", "report.html"}) {
            for (const SaveTarget::Row &row : SaveTarget::rows())
                QTest::addRow("%s, %s", name, row.name) << row.target << row.works << name;
        }
    }
    void saveTargets()
    {
        QFETCH(int, target);
        QFETCH(bool, works);
        QFETCH(QString, name);
        SaveTarget place;
        QVERIFY(place.setUp(target, name));
        // The names come from the data rows, which hold only the two known suffixes, so the
        // optional is never empty here.
        const ServiceReport::Format format = *ServiceReport::formatOf(name);
        QString error;
        bool saved = false;
        {
            // The limit lasts as long as this object, so it needs a name: a temporary would be
            // gone before the save. The scope ends it before the checks, which read files
            // themselves.
            const auto limit = place.limited();
            saved = ServiceReport::save(sampleData(), place.path(), format, &error);
        }
        QCOMPARE(saved, works);
        // A failed save must give the system's reason in its message and leave what was at the
        // target as it was. The checks of the content are then skipped.
        if (!works) {
            QVERIFY2(error.contains(place.reason()), qPrintable(error));
            QVERIFY2(place.damage().isEmpty(), qPrintable(place.damage()));
            return;
        }
        // Nothing can be read back from a character device, so only the result of the save and the
        // kind of the target are checked there.
        if (target != SaveTarget::CharacterDevice) {
            const QByteArray content = place.delivered();
            // Looks at both ends of the PDF: a file cut short would still start correctly but lack
            // the end marker. A newline may follow the marker, hence trimmed().
            if (format == ServiceReport::Format::Pdf)
                QVERIFY(content.startsWith("%PDF-") && content.trimmed().endsWith("%%EOF"));
            else
                QVERIFY(content.contains("Сервисный отчёт RVT-5-2"));
        }
        QVERIFY2(place.kindChanged().isEmpty(), qPrintable(place.kindChanged()));
        QVERIFY(!ServiceReport::formatOf("report.txt"));
    }

    // The program's own report: what the device answered, the link, and the trend charts, which
    // are collected from the first block whether or not their window was ever opened.
    void fromTheProgram_data()
    {
        QTest::addColumn<bool>("trendWindowOpened");
        QTest::newRow("trend window opened") << true;
        QTest::newRow("trend window never opened") << false;
    }
    void fromTheProgram()
    {
        QFETCH(bool, trendWindowOpened);
        // Declared before the window, so it is destroyed after it and the device does not vanish
        // while the window is still in use.
        Simulator sim;
        QVERIFY2(sim.startTcp({"--static"}), qPrintable(sim.errorString()));
        MainWindow window(*m_fixture->client(), *m_fixture->device());
        // Opened before the connection is made, so in this row the trend window is there from the
        // first block on.
        if (trendWindowOpened)
            window.showTrendWindow();
        // Counts from before the connection, so the first block is included. The window has to
        // have taken them too, which is why the events are processed after the wait.
        QSignalSpy updates(device::main_data::mainData(), &device::main_data::MainData::updated);
        m_fixture->client()->createConnection(tcpSettings(sim.port()));
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() >= 20, 10000);
        QCoreApplication::processEvents(); // the window takes the blocks queued
        const QString path = m_dir.filePath(QStringLiteral("program.html"));
        QVERIFY(window.saveReport(path));
        const Parsed report = parse(fileText(path, ServiceReport::Format::Html));
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QCOMPARE(report.rows.value("Версия программы"), QStringList{app::VERSION});
        QCOMPARE(report.rows.value("Подключение"),
                 QStringList{QStringLiteral("TCP 127.0.0.1:%1").arg(sim.port())});
        QCOMPARE(report.rows.value("Код изделия"),
                 QStringList{device::main_data::mainData()->paramStr(Param::ProductCode, false)});
        // One section without data means that the identity, the values and the signals were filled
        // from the block.
        QCOMPARE(report.text.count("нет данных с текущего подключения"), 1); // no calibration read
        QVERIFY(
            report.text.contains(QStringLiteral("с TCP 127.0.0.1:%1, адрес 1").arg(sim.port())));
        // Every block the window saw came from a good exchange since the connection.
        QVERIFY(report.rows.value("Успешных обменов").value(0).toULongLong() >= 20);
        QCOMPARE(report.rows.value("Ошибок: нет ответа"), QStringList{"0"});
        QCOMPARE(report.images.size(), 1);
        // The saved HTML carries its chart within itself as base64, so the report is one file. The
        // part after the first comma is the picture; base64 has no commas of its own.
        QVERIFY(report.images.first().startsWith("data:image/png;base64,"));
        QImage picture;
        QVERIFY(picture.loadFromData(
            QByteArray::fromBase64(report.images.first().section(',', 1).toLatin1()), "PNG"));
        // Being decodable is not enough: a tiny placeholder would pass too, so the width is
        // checked as well.
        QVERIFY(picture.width() > 100);
    }

    // A report saved after the program moved to another device holds nothing of the first one:
    // not its identity, values, signals or calibration, nor its trends.
    void reportHoldsOnlyThePresentDevice_data()
    {
        QTest::addColumn<bool>("otherSimulator"); // else another slave address, which is silent
        QTest::newRow("another simulator") << true;
        QTest::newRow("another slave address") << false;
    }
    void reportHoldsOnlyThePresentDevice()
    {
        QFETCH(bool, otherSimulator);
        // Calibration 110 / 99 % and a 15.5 V filter, product 1111, 222.2 V on phase A.
        Simulator first;
        const QString memory = m_dir.filePath(QStringLiteral("first.bin"));
        QVERIFY(calibration_memory::write(memory, QByteArray::fromHex("6E63646464649B18E803")));
        // The values set differ from those of the second simulator, 1111 against 2000 and 222.2 V
        // against 199.9 V, so each number in a report tells which device it came from.
        QVERIFY2(first.startTcp({"--static", "--set", "197=1111", "--set", "201=2222", "--set",
                                 "200=0x7F", "--eeprom", memory}),
                 qPrintable(first.errorString()));
        Simulator second;
        QVERIFY2(second.startTcp({"--static", "--set", "197=2000", "--set", "201=1999"}),
                 qPrintable(second.errorString()));
        MainWindow window(*m_fixture->client(), *m_fixture->device());
        QSignalSpy updates(device::main_data::mainData(), &device::main_data::MainData::updated);
        m_fixture->client()->createConnection(tcpSettings(first.port()));
        QTRY_VERIFY_WITH_TIMEOUT(updates.size() >= 5, 10000);
        // Made before the request, so the updates that clear the old values are counted as well.
        // Waiting for nine only could end with the values cleared and not yet read.
        QSignalSpy calibration(device::eeprom::eeprom(), &device::eeprom::Eeprom::updated);
        device::eeprom::eeprom()->sendReadAllRequest();
        QTRY_VERIFY_WITH_TIMEOUT(calibration.size() >= 18, 10000); // nine cleared, nine read
        const QString before = m_dir.filePath(QStringLiteral("before.html"));
        QVERIFY(window.saveReport(before));
        const QStringList firstDevice{"1111", "222.2 В", "110 %", "99 %", "15.5 В"};
        // Shows that the first report does hold these numbers; without this, their absence from
        // the second one would prove nothing.
        for (const QString &number : firstDevice)
            QVERIFY2(fileText(before, ServiceReport::Format::Html).contains(number),
                     qPrintable(number));

        if (otherSimulator) {
            m_fixture->client()->createConnection(tcpSettings(second.port()));
        } else {
            // As the settings dialog applies it; nothing answers at address 7.
            m_fixture->device()->setSlaveId(7);
            // The same settings again: only the slave address has changed, and connecting anew is
            // what makes the earlier data belong to a past connection.
            m_fixture->client()->createConnection(m_fixture->client()->settings());
        }
        // Counted after the switch. With the second simulator the wait is for at least four more
        // blocks; at the silent address no block can come, so a counted failure marks that the new
        // address has been tried.
        const int blocks = updates.size();
        QTRY_VERIFY_WITH_TIMEOUT(
            otherSimulator ? updates.size() > blocks + 3
                           : m_fixture->client()->linkStatistics()->health().failures() >= 1,
            10000);
        const QString after = m_dir.filePath(QStringLiteral("after.html"));
        QVERIFY(window.saveReport(after));
        const QString text = fileText(after, ServiceReport::Format::Html);
        // A file that cannot be read gives an empty text and would pass this loop; the parse below
        // reports an error for it.
        for (const QString &number : firstDevice)
            QVERIFY2(!text.contains(number), qPrintable(number));
        const Parsed report = parse(text);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QVERIFY(!report.rows.contains("Калибровка напряжения, фаза A"));
        if (otherSimulator) {
            QCOMPARE(report.rows.value("Код изделия"), QStringList{"2000"});
            QCOMPARE(report.rows.value("Напряжение").value(0), QStringLiteral("199.9 В"));
            // Only the calibration is missing: it was read from the first device and not asked of
            // the second.
            QCOMPARE(report.text.count("нет данных с текущего подключения"), 1);
            QCOMPARE(report.images.size(), 1); // the second device's trends alone
        } else {
            // The device, its values, its signals and its calibration, as when nothing is known.
            // The address is still printed, being a setting of the program and not an answer.
            QCOMPARE(report.text.count("нет данных с текущего подключения"), 4);
            QVERIFY(!report.rows.contains("Реле 1"));
            QVERIFY(report.images.isEmpty());
            QCOMPARE(report.rows.value("Адрес устройства"), QStringList{"7"});
        }
    }

private:
    // The text of a saved report: the HTML itself, or what pdftotext reads from the PDF.
    static QString pdfInfo(const QString &path)
    {
        QProcess process;
        process.start(QStringLiteral("pdfinfo"), {path});
        // False also when pdfinfo could not be started, so a missing tool gives an empty string,
        // like one that hangs.
        if (!process.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Lets the tests look for the same texts in both formats. An HTML file that cannot be opened
    // gives an empty string.
    static QString fileText(const QString &path, ServiceReport::Format format)
    {
        if (format == ServiceReport::Format::Html) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // The message is returned as the text itself, so the searches for report texts fail and
        // those that print the text show the cause.
        if (tool.isEmpty())
            return QStringLiteral("pdftotext is missing (poppler-utils)");
        QProcess process;
        // The last argument, "-", sends the text to standard output instead of a file beside the
        // PDF. The encoding asked for has to match the fromUtf8() below, as the report is largely
        // Cyrillic.
        process.start(tool,
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        if (!process.waitForFinished(30000))
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // One directory for the whole run, removed with the test object. Files of earlier tests stay
    // in it, so tests that must not see each other's files need different names.
    QTemporaryDir m_dir;
    std::unique_ptr<AppFixture> m_fixture;
};

// No application object is made here; the fixture of each test has to supply it before any widget
// is built.
QTEST_APPLESS_MAIN(TestServiceReport)
#include "tst_service_report.moc"
