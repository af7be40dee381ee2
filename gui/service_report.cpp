/*
 * Builds one service report as an HTML document and saves it either as that HTML or as a PDF
 * rendered from it. save() picks the branch; both go through html(), which joins the section
 * builders in their printed order. The builders work only from the ServiceReportData passed in and
 * keep nothing between calls, so the same data with the same image source give the same markup.
 * Text is escaped in the small helpers cell(), heading() and paragraph(), and table() wraps rows
 * that are already markup. Either branch first has the whole document in memory and then hands the
 * bytes to support::FileSave.
 */
#include "gui/service_report.h"

#include "gui/printed_document.h"
#include "modbus/error_text.h"
#include "support/file_save.h"
#include "units/unit.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace gui {

using device::main_data::DiscreteSginal;
using device::main_data::Param;

namespace {

// Ties the picture to the markup in pdf(): the image is registered as a document resource under
// this name, and html() gets the same name as the image source. If the two differed, the document
// would not find the picture.
const QString IMAGE_NAME = QStringLiteral("trends.png");
// Dots per inch of the printed report: fine enough for the charts' lines.
constexpr int PDF_RESOLUTION = 1200;

// One table row of the report: a label and the parameter whose value stands next to it.
struct Named
{
    // The tables are constants built before any translator is loaded, so they hold the source
    // text; translated() looks it up while the report is built.
    const char *name; // translated in the context "gui::ServiceReport"
    Param param;
};

constexpr Named SINGLE_VALUES[] = {
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Частота"), Param::Frequency},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Активная мощность"), Param::PowerActive},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Полная мощность"), Param::PowerFull},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Реактивная мощность"), Param::PowerReactive},
};

// Kept apart from SINGLE_VALUES because valuesSection() prints these in a table of their own under
// a second heading.
constexpr Named CODES[] = {
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Дополнительный канал 1"), Param::AdditionalChannel1},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Дополнительный канал 2"), Param::AdditionalChannel2},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Код нажатой клавиши"), Param::KeyCode},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Код транзакции"), Param::TransactionCode},
};

// A yes/no row of the report: one bit of one register, read by bitOf().
struct Signal
{
    // Goes through translated() like the other labels. "J2" to "J4" are not marked for extraction,
    // and a text without a translation comes back as it is.
    const char *name;
    Param param; // DiscreteSignals or Relays
    int bit;
};

// The order here is the order of the printed rows. Relays are given by plain bit numbers, the
// other signals by the device's enumeration.
constexpr Signal SIGNALS[] = {
    {"J2", Param::DiscreteSignals, int(DiscreteSginal::J2)},
    {"J3", Param::DiscreteSignals, int(DiscreteSginal::J3)},
    {"J4", Param::DiscreteSignals, int(DiscreteSginal::J4)},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Дискретный выход 1"), Param::DiscreteSignals,
     int(DiscreteSginal::DiscreteOutput1)},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Дискретный выход 2"), Param::DiscreteSignals,
     int(DiscreteSginal::DiscreteOutput2)},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Чередование фаз определено достоверно"),
     Param::DiscreteSignals, int(DiscreteSginal::PhaseSequenceReliable)},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Чередование фаз прямое"), Param::DiscreteSignals,
     int(DiscreteSginal::PhaseSequenceDirect)},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Реле 1"), Param::Relays, 0},
    {QT_TRANSLATE_NOOP("gui::ServiceReport", "Реле 2"), Param::Relays, 1},
};

// In the order of the calibration memory, from its first parameter on.
constexpr const char *CALIBRATION_NAMES[device::eeprom::PARAM_COUNT] = {
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Калибровка напряжения, фаза A"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Калибровка напряжения, фаза B"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Калибровка напряжения, фаза C"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Калибровка тока, фаза A"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Калибровка тока, фаза B"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Калибровка тока, фаза C"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Фильтр напряжения"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Фильтр тока"),
    QT_TRANSLATE_NOOP("gui::ServiceReport", "Номинал трансформатора тока"),
};

// The context must be the one named in the QT_TRANSLATE_NOOP marks, or the lookup misses and the
// source text is printed.
QString translated(const char *text)
{
    return QCoreApplication::translate("gui::ServiceReport", text);
}

// The one place where table text is escaped, so callers pass plain text; text escaped beforehand
// would show its entities. Both arguments go into one arg() call, which fills the places in a
// single pass: a "%1" inside the text stays as typed.
QString cell(const QString &text, const char *tag = "td")
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text.toHtmlEscaped());
}

// The tag applies to the whole row: "th" makes a header row, the default a row of data.
QString row(const QStringList &cells, const char *tag = "td")
{
    QString text = QStringLiteral("<tr>");
    for (const QString &c : cells)
        text += cell(c, tag);
    return text + QStringLiteral("</tr>\n");
}

// Takes finished rows from row() and does not escape them; plain text must not be passed here.
QString table(const QString &rows)
{
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n%1</table>\n")
        .arg(rows);
}

QString heading(const QString &text)
{
    return QStringLiteral("<h2>%1</h2>\n").arg(text.toHtmlEscaped());
}

QString paragraph(const QString &text)
{
    return QStringLiteral("<p>%1</p>\n").arg(text.toHtmlEscaped());
}

// The sections check for an empty block before they call this, so that "no data" is said once for
// the section and not in each cell.
QString value(const ServiceReportData &data, Param param)
{
    return device::main_data::paramStr(data.block, param, true);
}

// Bits count from 0 at the least significant end. A relay register of 2 gives false for bit 0 and
// true for bit 1, so only the second relay shows as on. A register outside the block reads as
// false; the subtraction is unsigned, so an address below READ_ADDRESS wraps to a huge index and
// fails the same size check.
bool bitOf(const ServiceReportData &data, Param param, int bit)
{
    const std::size_t index = std::size_t(param) - device::main_data::MainData::READ_ADDRESS;
    return index < data.block.size() && ((data.block[index] >> bit) & 1u);
}

// One decimal, so 12.34 prints as 12.3; a time that is not known prints as a dash, not as zero.
QString milliseconds(std::optional<double> value)
{
    return value ? ServiceReport::tr("%1 мс").arg(QString::number(*value, 'f', 1))
                 : QStringLiteral("—");
}

// Said instead of any number: what an earlier connection or address gave is no longer this
// device's.
QString noData()
{
    return paragraph(ServiceReport::tr("нет данных с текущего подключения"));
}

} // namespace

// A site of nothing but spaces counts as none, which avoids a title ending in a bare dash.
QString ServiceReport::title(const ServiceReportData &data)
{
    const QString title = tr("Сервисный отчёт RVT-5-2");
    return data.site.trimmed().isEmpty() ? title : tr("%1 — %2").arg(title, data.site.trimmed());
}

// Only the opening literal goes through arg(); the sections are appended afterwards, so percent
// signs in their text are never taken for places to fill. The visible heading leaves the site out,
// because headerSection() prints it as a row.
QString ServiceReport::html(const ServiceReportData &data, const QString &imageSource)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/>"
                          "<title>%1</title></head>\n<body>\n<h1>%2</h1>\n")
               .arg(title(data).toHtmlEscaped(), tr("Сервисный отчёт RVT-5-2").toHtmlEscaped())
           + headerSection(data) + linkSection(data) + identitySection(data) + valuesSection(data)
           + signalsSection(data) + calibrationSection(data) + adjustmentSection(data)
           + trendsSection(data, imageSource) + QStringLiteral("</body></html>\n");
}

QString ServiceReport::headerSection(const ServiceReportData &data)
{
    QString written;
    const std::pair<QString, QString> fields[] = {{tr("Объект"), data.site},
                                                  {tr("Заводской номер"), data.serialNumber},
                                                  {tr("Инженер"), data.engineer}};
    // Fields typed by the engineer appear only when they hold more than spaces. The rows added
    // after the loop come from the program and are printed even when their text is empty.
    for (const auto &[name, text] : fields) {
        if (!text.trimmed().isEmpty())
            written += row({name, text.trimmed()});
    }
    return table(
        written
        + row({tr("Дата и время"), data.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))})
        + row({tr("Версия программы"), data.version}) + row({tr("Подключение"), data.connection})
        + row({tr("Адрес устройства"), QString::number(data.slaveId)}));
}

QString ServiceReport::received(const ServiceReportData &data, const QDateTime &time)
{
    // The date is compared with the report's own, not with today's. A report made at 00:05 from a
    // block that came at 23:59 the evening before therefore shows the date too, and the time
    // cannot be mistaken for a later one.
    const QString format = time.date() == data.time.date() ? QStringLiteral("HH:mm:ss")
                                                           : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return paragraph(tr("получено %1 с %2").arg(time.toString(format), data.origin));
}

QString ServiceReport::identitySection(const ServiceReportData &data)
{
    const QString text = heading(tr("Устройство"));
    // An empty block means that nothing has come yet; the heading stays, so the reader sees that
    // the section exists but has no data.
    if (data.block.empty())
        return text + noData();
    return text + received(data, data.blockTime)
           + table(row({tr("Код изделия"), value(data, Param::ProductCode)})
                   + row({tr("Версия протокола"), value(data, Param::ProtocolVersion)})
                   + row({tr("Версия ПО"), value(data, Param::SoftwareVersion)}));
}

QString ServiceReport::valuesSection(const ServiceReportData &data)
{
    const QString text = heading(tr("Текущие значения"));
    if (data.block.empty())
        return text + noData();
    // Four cells, the first blank above the row labels; the voltage and current rows must keep the
    // same number and phase order.
    QString rows = row({QString(), tr("Фаза A"), tr("Фаза B"), tr("Фаза C")}, "th");
    rows += row({tr("Напряжение"), value(data, Param::VoltageA), value(data, Param::VoltageB),
                 value(data, Param::VoltageC)});
    rows += row({tr("Ток"), value(data, Param::CurrentA), value(data, Param::CurrentB),
                 value(data, Param::CurrentC)});
    QString single;
    for (const Named &n : SINGLE_VALUES)
        single += row({translated(n.name), value(data, n.param)});
    QString codes;
    for (const Named &n : CODES)
        codes += row({translated(n.name), value(data, n.param)});
    // The time of receipt is printed once, above the first table: the tables under both headings
    // come from the same block.
    return text + received(data, data.blockTime) + table(rows) + QStringLiteral("<br/>\n")
           + table(single) + heading(tr("Коды")) + table(codes);
}

QString ServiceReport::signalsSection(const ServiceReportData &data)
{
    const QString text = heading(tr("Дискретные сигналы и реле"));
    if (data.block.empty())
        return text + noData();
    QString rows;
    for (const Signal &s : SIGNALS)
        rows += row({translated(s.name), bitOf(data, s.param, s.bit) ? tr("да") : tr("нет")});
    return text + received(data, data.blockTime) + table(rows);
}

QString ServiceReport::calibrationSection(const ServiceReportData &data)
{
    const QString text = heading(tr("Калибровочные параметры"));
    bool any = false;
    QString rows;
    // Walks in step with the index, since the unit that formats a value is looked up by address.
    // It must advance for unknown values too, or the later ones would be printed in a neighbour's
    // unit.
    auto address = device::eeprom::ParamAddress(device::eeprom::FIRST_ADDRESS);
    for (std::size_t i = 0; i < data.calibration.size(); ++i) {
        const std::optional<double> &v = data.calibration[i];
        // One known value is enough to print the table, with dashes for the others. With none
        // known, the rows built here are dropped and noData() stands instead.
        any = any || v.has_value();
        rows += row({translated(CALIBRATION_NAMES[i]),
                     v ? device::eeprom::getUnit(address).str(*v, true) : QStringLiteral("—")});
        // Not advanced after the last parameter, as there is no next address to ask for.
        if (i + 1 < data.calibration.size())
            address = device::eeprom::nextAddress(address);
    }
    return text + (any ? received(data, data.calibrationTime) + table(rows) : noData());
}

QString ServiceReport::adjustmentSection(const ServiceReportData &data)
{
    using Words = device::calibration::ProtocolWords;
    // Three outcomes: the protocol in full, "no data" when the calibration belonged to another
    // connection or address, or a note that none was made in this session.
    const QString text = heading(tr("Калибровка по эталону"));
    if (!data.adjustment)
        return text
               + (data.adjustmentOfEarlierDevice ? noData()
                                                 : paragraph(tr("в этом сеансе не проводилась")));
    const device::calibration::Protocol &p = *data.adjustment;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString facts = row({tr("Проведена"), tr("%1 — %2").arg(p.started.toString(format),
                                                            p.finished.toString(format))})
                    + row({tr("Устройство и подключение"), tr("изделие %1, %2, адрес %3")
                                                               .arg(p.identity.productCode)
                                                               .arg(p.identity.connection)
                                                               .arg(p.identity.slaveId)})
                    + row({tr("Итог"), p.message})
                    + row({tr("Допуск"), tr("%1 % от показания").arg(p.settings.tolerancePercent)})
                    + row({tr("Усреднение"), tr("%1 с").arg(p.settings.seconds)});
    if (!p.backupPath.isEmpty())
        facts += row({tr("Резервная копия"), p.backupPath});
    if (!data.adjustmentPath.isEmpty())
        facts += row({tr("Протокол"), data.adjustmentPath});
    // Nine titles, matched by position to the nine cells built in the loop below; a column must be
    // added or moved in both.
    QString rows = row({tr("Канал"), tr("Эталон"), tr("До"), tr("Ошибка, %"), tr("Было"),
                        tr("Стало"), tr("После"), tr("Остаток, %"), tr("Итог")},
                       "th");
    for (const device::calibration::ChannelRecord &r : p.channels) {
        const std::optional<double> residual = p.residualPercent(r);
        // The "became" column follows what was written to the device. With an old value of 1000
        // and a computed one of 1012, it shows 1012 if the protocol was written and 1000 if not. A
        // channel without a second measurement gets a dash for its reading.
        rows += row({device::calibration::channelTitle(r.channel), Words::reference(r),
                     Words::mean(r.channel, r.before.mean),
                     Words::signedPercent(r.errorBeforePercent()), Words::calibration(r.oldValue),
                     Words::calibration(p.written ? r.newValue : r.oldValue),
                     r.after ? Words::mean(r.channel, r.after->mean) : QStringLiteral("—"),
                     residual ? Words::signedPercent(*residual) : QStringLiteral("—"),
                     Words::verdict(p, r)});
    }
    return text + table(facts) + QStringLiteral("<br/>\n") + table(rows);
}

QString ServiceReport::linkSection(const ServiceReportData &data)
{
    // Without link figures the section is left out altogether, heading included, unlike the
    // sections that say they have no data.
    if (!data.link)
        return QString();
    using modbus::ExchangeClass;
    using modbus::LinkStatistics;
    const modbus::LinkHealth &link = *data.link;
    QString rows = row({tr("Успешных обменов"), QString::number(link.count(ExchangeClass::Good))});
    for (const ExchangeClass c : {ExchangeClass::Timeout, ExchangeClass::Frame,
                                  ExchangeClass::Exception, ExchangeClass::Connection})
        rows += row(
            {tr("Ошибок: %1").arg(LinkStatistics::className(c)), QString::number(link.count(c))});
    rows += row({tr("Обменов в секунду"), QString::number(link.exchangesPerSecond, 'f', 1)});
    rows += row({tr("Время ответа, последнее"), milliseconds(link.lastRoundTripMs)});
    rows += row({tr("Время ответа, среднее за секунду"), milliseconds(link.averageRoundTripMs)});
    // Zero stands for no error so far, and then the row is left out.
    if (link.lastError != 0)
        rows += row({tr("Последняя ошибка"), modbus::errnumMeaning(link.lastError)});
    // The figures have no time of receipt of their own, so they are stamped with the report's
    // time.
    return heading(tr("Связь с момента подключения")) + received(data, data.time) + table(rows);
}

QString ServiceReport::trendsSection(const ServiceReportData &data, const QString &imageSource)
{
    if (data.trends.isNull())
        return QString();
    // The width attribute is the image's own width in pixels, and the height follows in
    // proportion. The source is filled in first and the later arg() calls scan it again, so it
    // must hold no place marks such as "%2"; base64 text and IMAGE_NAME have none.
    return heading(tr("Графики за последние 10 минут")) + received(data, data.trendsTime)
           + QStringLiteral("<p><img src=\"%1\" width=\"%2\" alt=\"%3\"/></p>\n")
                 .arg(imageSource.toHtmlEscaped())
                 .arg(data.trends.width())
                 .arg(tr("графики").toHtmlEscaped());
}

std::optional<ServiceReport::Format> ServiceReport::formatOf(const QString &path)
{
    // Only the part after the last dot counts, in any case of letters: "report.v2.PDF" is a PDF,
    // while "report" has no suffix and gives none.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return Format::Html;
    return std::nullopt;
}

bool ServiceReport::save(const ServiceReportData &data, const QString &path, Format format,
                         QString *error)
{
    return format == Format::Pdf ? savePdf(data, path, error) : saveHtml(data, path, error);
}

bool ServiceReport::saveHtml(const ServiceReportData &data, const QString &path, QString *error)
{
    // One file to hand over: the picture goes inside it.
    QString source;
    // Without a picture the source stays empty, which does no harm: trendsSection() tests the same
    // image and then writes no image element.
    if (!data.trends.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        data.trends.save(&buffer, "PNG");
        // Base64 turns every 3 bytes into 4 characters, so the picture takes about a third more
        // room in the file than the PNG itself.
        source = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    // The encoding must agree with the charset declared in the head that html() writes.
    return support::FileSave::save(path, html(data, source).toUtf8(), error);
}

// Printed into memory, and on to the file only once the writer has finished the document: the
// file is then either the whole report or, on a failure, what it was before.
std::optional<QByteArray> ServiceReport::pdf(const ServiceReportData &data, QString *error)
{
    QTextDocument document;
    if (!data.trends.isNull())
        document.addResource(QTextDocument::ImageResource, QUrl(IMAGE_NAME), data.trends);
    document.setHtml(html(data, IMAGE_NAME));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // Declared after the buffer and in a block of its own, so the writer is gone before the
        // bytes are checked and before the buffer it writes to.
        QPdfWriter writer(&buffer);
        // Set, like the page size and margins, before printing: the document is laid out against
        // the writer's metrics.
        writer.setResolution(PDF_RESOLUTION);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        writer.setTitle(title(data));
        writer.setCreator(QStringLiteral("RVT52 %1").arg(data.version));
        // Its painter ends within: the trailer is written by then, or the writer failed.
        if (!PrintedDocument::print(document, writer)) {
            // The caller may pass no place for the reason; the failure is then told by the empty
            // result alone.
            if (error)
                *error = tr("документ PDF не построен");
            return std::nullopt;
        }
    }
    // A PDF is read from its end: without "%%EOF" after the cross-reference table no reader
    // opens it.
    if (!bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF")) {
        if (error)
            *error = tr("документ PDF не построен");
        return std::nullopt;
    }
    return bytes;
}

bool ServiceReport::savePdf(const ServiceReportData &data, const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = pdf(data, error);
    // When pdf() gives nothing, the file is not touched and the reason is the one pdf() has set;
    // otherwise the reason comes from FileSave.
    return bytes && support::FileSave::save(path, *bytes, error);
}

} // namespace gui
