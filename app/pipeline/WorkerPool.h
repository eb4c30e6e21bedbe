// A small pool of worker threads for the software rasteriser: Run hands
// one job to every thread (the caller's included) and returns when all
// have finished it. Plain std::thread: the job shapes are two fixed
// phases a frame, and a task library was not available to every build.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class gWorkerPool
{
  public:
    gWorkerPool() = default;
    gWorkerPool(const gWorkerPool&) = delete;
    gWorkerPool& operator=(const gWorkerPool&) = delete;
    ~gWorkerPool();

    // Threads taking part in a job, the caller's included: at least 1.
    // 0 means one per processor. Takes effect before the next job.
    void SetThreads(int threads);
    int Threads() const { return (int)m_workers.size() + 1; }
    // Calls job(index) once on each of Threads() threads, index 0 on the
    // caller's, and waits for all. A job that throws (running out of
    // memory) ends only its own part: once all have finished, the first
    // exception is thrown again here, on the caller's thread.
    void Run(const std::function<void(int)>& job);

  private:
    void Stop();
    void Work(int index, unsigned seen);
    std::vector<std::thread> m_workers;
    std::mutex m_lock;
    std::condition_variable m_start, m_done;
    const std::function<void(int)>* m_job = nullptr;
    unsigned m_generation = 0;
    int m_pending = 0;
    bool m_quit = false;
    std::exception_ptr m_error; // the first a worker caught in this job
};
