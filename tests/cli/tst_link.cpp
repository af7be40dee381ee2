#include "common/cli.h"
#include "common/simulator.h"

#include <QtTest>

// The link's own limit on one exchange, met from outside: the tool as its users run it.
class TestLink : public QObject
{
    Q_OBJECT
private slots:
    void exchangeOutlastingTheWait();
};

// Time-outs that add up to more than the minute the link waits for one exchange: it gives up
// while the worker still performs the exchange, whose answer goes into the link's transaction.
// Slow by its nature, hence a test of its own that runs beside the tool's: the link's minute
// cannot be shortened from outside.
void TestLink::exchangeOutlastingTheWait()
{
    Simulator sim;
    QVERIFY2(sim.startTcp({"--silent-after", "0"}), qPrintable(sim.errorString()));
    const Cli cli;
    const CliRun r = cli.run({"--tcp", QStringLiteral("127.0.0.1:%1").arg(sim.port()), "--timeout",
                              "33000", "--attempts", "2", "info"},
                             150000);
    const QString described =
        QStringLiteral("exit %1, stdout: %2, stderr: %3").arg(r.exitCode).arg(r.out, r.err);
    QVERIFY2(r.exitCode == 1, qPrintable(described));
    QVERIFY2(r.err == QStringLiteral("rvt52-cli: устройство не ответило\n"), qPrintable(described));
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
