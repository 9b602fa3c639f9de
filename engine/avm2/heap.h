// Heap: the machine's garbage-collected cells (strings, namespaces, objects, scope chains). Every cell
// is on one list; collect() marks from the roots the machine traces and frees the rest. Collections run
// only at the interpreter's safe points (calls, backward branches), when every live value is on the
// machine's stack or reachable from a root, so native code may hold values in C++ locals between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spoolmar::avm2 {

class Heap;

struct Cell {
    Cell() = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    virtual ~Cell() = default;
    // Marks the cells this one refers to (Heap::mark on each).
    virtual void trace(Heap&) {}
    // Bytes this cell holds, itself and what it owns.
    virtual size_t bytes() const = 0;

    Cell* next_ = nullptr;
    bool marked_ = false;
};

// What holds some cells weakly (a Dictionary with weak keys): after marking and before freeing, it
// drops what refers to cells nothing else keeps (those whose marked_ is still false).
struct WeakHolder {
    virtual ~WeakHolder() = default;
    virtual void dropUnmarked() = 0;
};

class Heap {
public:
    Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    ~Heap();

    template <class T, class... Args> T* make(Args&&... args) {
        T* c = new T(static_cast<Args&&>(args)...);
        c->next_ = cells_;
        cells_ = c;
        noteGrowth(sizeof(T));
        ++count_;
        return c;
    }
    // A cell grew by `bytes` (an array appended, a property added).
    void noteGrowth(size_t bytes) { sinceCollect_ += bytes; }
    bool wantsCollect() const { return sinceCollect_ >= threshold_; }

    void mark(Cell* c) {
        if (c && !c->marked_) {
            c->marked_ = true;
            gray_.push_back(c);
        }
    }
    // Marks from the roots `traceRoots` marks, frees the rest; returns the bytes still live.
    template <class F> size_t collect(F&& traceRoots) {
        traceRoots(*this);
        drain();
        for (WeakHolder* w : weak_)
            w->dropUnmarked();
        return sweep();
    }
    void addWeak(WeakHolder* w) { weak_.push_back(w); }
    void removeWeak(WeakHolder* w) { std::erase(weak_, w); }
    size_t liveBytes() const { return live_; }
    size_t cellCount() const { return count_; }
    void setThreshold(size_t bytes) { threshold_ = bytes; }

private:
    void drain();
    size_t sweep();

    Cell* cells_ = nullptr;
    std::vector<Cell*> gray_;
    std::vector<WeakHolder*> weak_;
    size_t sinceCollect_ = 0;
    size_t threshold_ = 8u << 20;
    size_t live_ = 0;
    size_t count_ = 0;
};

} // namespace spoolmar::avm2
