#include "band_pool.h"

#include <algorithm>

namespace spoolmar {

BandPool::BandPool(int threads) {
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::clamp(threads, 1, kMaxThreads);
    for (int i = 0; i < threads; ++i)
        m_rasterizers.push_back(std::make_unique<BandRasterizer>());
    for (int i = 1; i < threads; ++i)
        m_workers.emplace_back([this, i] { workerLoop(i); });
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

void BandPool::drain(int index) {
    std::unique_lock<std::mutex> guard(m_lock);
    while (m_next < m_bands) {
        int band = m_next++;
        const auto* work = m_work;
        guard.unlock();
        (*work)(band, *m_rasterizers[index]);
        guard.lock();
        if (--m_pending == 0)
            m_done.notify_all();
    }
}

void BandPool::workerLoop(int index) {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [&] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
        }
        drain(index);
    }
}

void BandPool::run(int bands, const std::function<void(int, BandRasterizer&)>& work) {
    if (bands <= 0)
        return;
    if (m_workers.empty() || bands == 1) {
        for (int b = 0; b < bands; ++b)
            work(b, *m_rasterizers[0]);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_work = &work;
        m_bands = bands;
        m_next = 0;
        m_pending = bands;
        ++m_generation;
    }
    m_wake.notify_all();
    drain(0);
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [&] { return m_pending == 0; });
    m_work = nullptr;
}

} // namespace spoolmar
