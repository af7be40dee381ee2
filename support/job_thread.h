#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace support {

// A thread of its own that runs the jobs handed to it one after the other, in the order given.
// Its hand-overs are a standard mutex and condition variables, whose ordering ThreadSanitizer
// sees: what a job reads of what the poster wrote before post(), and what the poster reads
// after waitForDone() of what the jobs wrote, is ordered for it as for the program.
class JobThread
{
public:
    JobThread() = default;
    // Runs the jobs still waiting, then joins the thread.
    ~JobThread();
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    // The thread starts with the first job: an owner that never posts one costs no thread.
    void post(std::function<void()> job);
    // Returns once every job posted before has run.
    void waitForDone();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_jobsCame;
    std::condition_variable m_allDone;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false; // a job taken from m_jobs is running
    bool m_stop = false;
    std::thread m_thread; // last: started once the members it uses exist
};

} // namespace support
