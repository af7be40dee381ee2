#include "support/job_thread.h"

#include <utility>

namespace support {

JobThread::~JobThread()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_jobsCame.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void JobThread::post(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    if (!m_thread.joinable())
        m_thread = std::thread(&JobThread::run, this);
    else
        m_jobsCame.notify_one();
}

void JobThread::waitForDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_allDone.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void JobThread::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The stop waits for the jobs posted before it: nothing handed over is dropped.
        m_jobsCame.wait(lock, [this] { return !m_jobs.empty() || m_stop; });
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before the poster hears it is done
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_allDone.notify_all();
    }
}

} // namespace support
