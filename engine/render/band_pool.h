// A small pool of threads that draw the horizontal bands of a frame, one BandRasterizer each.
// The calling thread draws bands too, so a pool of one thread is the plain single-core path.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render/band_rasterizer.h"

namespace spoolmar {

class BandPool {
public:
    // threads: 0 = all cores. At most kMaxThreads.
    explicit BandPool(int threads = 0);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int threads() const { return static_cast<int>(m_rasterizers.size()); }
    // Calls work(band, rasterizer) for every band 0..bands-1, spread over the threads; returns when all
    // are done.
    void run(int bands, const std::function<void(int band, BandRasterizer& rasterizer)>& work);

    static constexpr int kMaxThreads = 64;

private:
    void workerLoop(int index);
    void drain(int index);

    std::vector<std::unique_ptr<BandRasterizer>> m_rasterizers; // [0] belongs to the calling thread
    std::vector<std::thread> m_workers;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    const std::function<void(int, BandRasterizer&)>* m_work = nullptr;
    int m_bands = 0, m_next = 0, m_pending = 0;
    unsigned long m_generation = 0;
    bool m_quit = false;
};

} // namespace spoolmar
