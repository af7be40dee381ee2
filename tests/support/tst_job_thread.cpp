#include "support/job_thread.h"

#include <QtTest>

#include <future>
#include <memory>
#include <vector>

class TestJobThread : public QObject
{
    Q_OBJECT
private slots:
    void runsInOrder_data();
    void runsInOrder();
    void destructionRunsWaitingJobs();
};

void TestJobThread::runsInOrder_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("waits"); // waitForDone() every so many jobs; 0 at the end only
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("many, waited for at the end") << 1000 << 0;
    QTest::newRow("many, waited for between") << 1000 << 7;
}

// The jobs write plain data that this thread reads after waitForDone(): under ThreadSanitizer a
// hand-over the tool cannot see shows here as a race.
void TestJobThread::runsInOrder()
{
    QFETCH(int, jobs);
    QFETCH(int, waits);
    std::vector<int> ran;
    support::JobThread thread;
    for (int i = 0; i < jobs; ++i) {
        thread.post([&ran, i] { ran.push_back(i); });
        if (waits != 0 && i % waits == 0) {
            thread.waitForDone();
            QCOMPARE(ran.size(), std::size_t(i + 1));
        }
    }
    thread.waitForDone();
    std::vector<int> expected(std::size_t(jobs), 0);
    for (int i = 0; i < jobs; ++i)
        expected[std::size_t(i)] = i;
    QCOMPARE(ran, expected);
}

void TestJobThread::destructionRunsWaitingJobs()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int ran = 0;
    auto thread = std::make_unique<support::JobThread>();
    // The first job holds the others back until the destruction has nearly begun.
    thread->post([released, &ran] {
        released.wait();
        ++ran;
    });
    for (int i = 0; i < 3; ++i)
        thread->post([&ran] { ++ran; });
    release.set_value();
    thread.reset();
    QCOMPARE(ran, 4);
}

QTEST_APPLESS_MAIN(TestJobThread)
#include "tst_job_thread.moc"
