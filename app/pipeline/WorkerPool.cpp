// Worker pool: a generation counter starts a job, a count of pending
// threads ends it. Threads are made on the first job after SetThreads.
#include "app/pipeline/WorkerPool.h"

gWorkerPool::~gWorkerPool()
{
    Stop();
}

void gWorkerPool::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_workers)
        t.join();
    m_workers.clear();
    m_quit = false;
}

void gWorkerPool::SetThreads(int threads)
{
    if (threads <= 0) threads = (int)std::thread::hardware_concurrency();
    if (threads <= 0) threads = 1;
    if (threads > 64) threads = 64;
    if (threads == Threads()) return;
    Stop();
    for (int i = 1; i < threads; i++)
        m_workers.emplace_back(&gWorkerPool::Work, this, i, m_generation); // jobs after this one
}

void gWorkerPool::Run(const std::function<void(int)>& job)
{
    if (!m_workers.empty())
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_job = &job;
        m_pending = (int)m_workers.size();
        m_generation++;
    }
    m_start.notify_all();
    std::exception_ptr error;
    try
    {
        job(0);
    }
    catch (...)
    {
        error = std::current_exception();
    }
    if (!m_workers.empty())
    {
        // The job lives on the caller's stack: every worker ends it first.
        std::unique_lock<std::mutex> hold(m_lock);
        m_done.wait(hold, [this] { return m_pending == 0; });
        m_job = nullptr;
        if (!error) error = m_error;
        m_error = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

void gWorkerPool::Work(int index, unsigned seen)
{
    for (;;)
    {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_start.wait(hold, [&] { return m_quit || m_generation != seen; });
            if (m_quit) return;
            seen = m_generation;
            job = m_job;
        }
        std::exception_ptr error;
        try
        {
            (*job)(index);
        }
        catch (...)
        {
            error = std::current_exception(); // not out of the thread: that would end the program
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (error && !m_error) m_error = error;
            if (--m_pending == 0) m_done.notify_one();
        }
    }
}
