#pragma once

#include <memory>

namespace gate
{

// The largest of the last w + 1 values pushed, in constant time per sample (a monotonic
// queue of candidates). Storage is made once, at construction.
class SlideMax
{
public:
    static constexpr int capacity = 4096;

    SlideMax();

    void clear() noexcept { head = tail = cnt = 0; t = 0.0; }

    // x >= 0; w is the window (values older than w samples leave).
    double push (double x, int w) noexcept
    {
        while (cnt > 0 && store->v[(tail - 1) & mask] <= x)
        {
            tail = (tail - 1) & mask;
            --cnt;
        }
        store->v[tail] = x;
        store->at[tail] = t;
        tail = (tail + 1) & mask;
        ++cnt;
        if (store->at[head] < t - w)
        {
            head = (head + 1) & mask;
            --cnt;
        }
        t += 1.0;
        return store->v[head];
    }

private:
    static constexpr int mask = capacity - 1;

    struct Store
    {
        alignas (32) double v[capacity];
        alignas (32) double at[capacity];
    };

    std::unique_ptr<Store> store;
    int head = 0, tail = 0, cnt = 0;
    double t = 0.0;
};

} // namespace gate
