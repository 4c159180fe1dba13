#pragma once
// The hand-over of tables between the thread that reads a model file and the
// thread that writes them into the catalog.
#include <condition_variable>
#include <deque>
#include <mutex>

// Tables handed from the reading thread to the writing one, one Batch each.
// Tables are handed over a few at a time, so that waking the writer costs little.
template <typename Batch>
class BatchQueue {
public:
    void push(Batch &&b)
    {
        m_pending.push_back(std::move(b));
        if (m_pending.size() >= 32)
            flush();
    }
    void close()
    {
        flush();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_cv.notify_one();
    }
    // Waits for the next tables; false once the queue is closed and empty.
    // The tables handed out before are given back (in `out`) to be freed by
    // the reading thread, which made them: freeing memory of another thread
    // is slow and makes the two threads wait for each other.
    bool popAll(std::deque<Batch> &out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto &b : out)
            m_done.push_back(std::move(b));
        out.clear();
        m_cv.wait(lock, [&] { return !m_items.empty() || m_closed; });
        if (m_items.empty())
            return false;
        out.swap(m_items);
        m_room.notify_one();
        return true;
    }

private:
    void flush()
    {
        if (m_pending.empty())
            return;
        std::deque<Batch> done;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The reader waits when the writer falls far behind, so memory stays bounded.
            m_room.wait(lock, [&] { return m_items.size() < kMaxWaiting; });
            const bool wasEmpty = m_items.empty();
            for (auto &b : m_pending)
                m_items.push_back(std::move(b));
            m_pending.clear();
            done.swap(m_done);
            if (wasEmpty)
                m_cv.notify_one();
        }
        // `done` is freed here, on the reading thread.
    }

    static constexpr size_t kMaxWaiting = 512; // tables
    std::deque<Batch> m_pending; // the reading thread's own, not yet handed over
    std::mutex m_mutex;
    std::condition_variable m_cv, m_room;
    std::deque<Batch> m_items;
    std::deque<Batch> m_done; // written, waiting to be freed by the reading thread
    bool m_closed = false;
};
