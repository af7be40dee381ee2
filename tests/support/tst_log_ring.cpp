/*
 * Tests the ring of recent log lines, first by adding messages directly and then as an installed
 * Qt message handler. The direct tests cover which types and categories are kept and which lines
 * go when the ring is full. The last test puts the ring in front of a collecting handler and
 * compares what the two received, so a message the ring drops must still be passed on.
 */
#include "modbus/core.h"
#include "support/log_ring.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {

// A Qt message handler is a plain function pointer and cannot carry state, hence a variable at
// file level.
QStringList collected; // what the handler before the ring got

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    collected << message;
}

// Compares only the end of a line, so callers need not know what stands before the part they look
// for.
bool holds(const support::LogRing &ring, const QString &text)
{
    for (const QString &line : ring.lines()) {
        if (line.endsWith(text))
            return true;
    }
    return false;
}

} // namespace

class TestLogRing : public QObject
{
    Q_OBJECT
private slots:
    void keeps_data();
    void keeps();
    void keepsTheNewestLines();
    void installedAheadOfTheHandlerBefore();
};

// Info, warning and critical messages are kept whatever the category. Debug is kept only for
// Modbus itself or a category below it: ModbusScanner begins with the same letters but lacks the
// dot.
void TestLogRing::keeps_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("kept");
    QTest::newRow("info") << int(QtInfoMsg) << "default" << true;
    QTest::newRow("warning") << int(QtWarningMsg) << "default" << true;
    QTest::newRow("critical of a Qt category") << int(QtCriticalMsg) << "qt.network.ssl" << true;
    QTest::newRow("debug") << int(QtDebugMsg) << "default" << false;
    QTest::newRow("debug of a Qt category") << int(QtDebugMsg) << "qt.qpa.xcb" << false;
    QTest::newRow("Modbus worker debug") << int(QtDebugMsg) << "Modbus.WorkThread" << true;
    QTest::newRow("Modbus client debug") << int(QtDebugMsg) << "Modbus.ParentThread" << true;
    QTest::newRow("Modbus debug") << int(QtDebugMsg) << "Modbus" << true;
    QTest::newRow("debug of a look-alike") << int(QtDebugMsg) << "ModbusScanner" << false;
}

void TestLogRing::keeps()
{
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(bool, kept);
    support::LogRing ring;
    // Holds the characters that constData() points to, so it has to outlive the call of add().
    const QByteArray name = category.toLatin1();
    ring.add(QtMsgType(type), name.constData(), QStringLiteral("the message"));
    QCOMPARE(ring.lines().size(), std::size_t(kept ? 1 : 0));
    if (kept)
        QVERIFY(ring.lines()[0].endsWith(category + QStringLiteral(": the message")));
}

void TestLogRing::keepsTheNewestLines()
{
    support::LogRing ring;
    const int total = int(support::LogRing::CAPACITY) + 100;
    for (int i = 0; i < total; ++i)
        ring.add(QtInfoMsg, "default", QStringLiteral("line %1").arg(i));
    const auto lines = ring.lines();
    QCOMPARE(lines.size(), support::LogRing::CAPACITY);
    QVERIFY(lines.front().endsWith(QStringLiteral(": line 100")));
    QVERIFY(lines.back().endsWith(QStringLiteral(": line %1").arg(total - 1)));
}

// The Modbus debug lines come in only while their category is enabled, as Qt's logging rules
// decide; the handler that was there before still gets every message.
void TestLogRing::installedAheadOfTheHandlerBefore()
{
    // collect() has to be in place before install(), so that it is the handler the ring finds and
    // passes messages on to.
    const QtMessageHandler original = qInstallMessageHandler(&collect);
    support::LogRing ring;
    support::LogRing::install(ring);

    QLoggingCategory::setFilterRules(QStringLiteral("Modbus.*.debug=false"));
    qCDebug(modbus::WorkThreadLog, "while disabled");
    QLoggingCategory::setFilterRules(QStringLiteral("Modbus.*.debug=true"));
    qCDebug(modbus::WorkThreadLog, "while enabled");
    qInfo("an information");
    qDebug("a debug line");
    // Takes the ring out while it still exists; the next message must reach collect() alone.
    support::LogRing::uninstall();
    qInfo("after the ring");

    // Restored before the checks, because a failing check returns at once and would leave
    // collect() installed.
    qInstallMessageHandler(original);
    QVERIFY(!holds(ring, QStringLiteral("while disabled")));
    QVERIFY(holds(ring, QStringLiteral("Modbus.WorkThread: while enabled")));
    QVERIFY(holds(ring, QStringLiteral("info default: an information")));
    QVERIFY(!holds(ring, QStringLiteral("a debug line")));
    QVERIFY(!holds(ring, QStringLiteral("after the ring")));
    // The disabled line is missing even here, since Qt drops it before calling any handler. The
    // plain debug line is present although the ring did not keep it.
    QCOMPARE(collected,
             (QStringList{QStringLiteral("while enabled"), QStringLiteral("an information"),
                          QStringLiteral("a debug line"), QStringLiteral("after the ring")}));
}

QTEST_APPLESS_MAIN(TestLogRing)
#include "tst_log_ring.moc"
