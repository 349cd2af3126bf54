#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

// A fault a test plays through the program's own code (a file that cannot be opened, a kill at
// one step). The program never sets one; tests set and clear it between runs. Any thread may ask
// for it: without one set, asking costs one atomic load, and a value is only ever read whole.
template <typename T> class Seam
{
public:
    Seam() = default;
    Seam(const Seam &) = delete;
    Seam &operator=(const Seam &) = delete;

    void set(std::optional<T> value)
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        m_value = std::move(value);
        m_armed.store(m_value.has_value(), std::memory_order_release);
    }
    void clear() { set(std::nullopt); }
    std::optional<T> get() const
    {
        if (!m_armed.load(std::memory_order_acquire))
            return std::nullopt;
        const std::lock_guard<std::mutex> hold(m_mutex);
        return m_value;
    }
    // The value when `hits` says it applies, cleared at once: a fault that happens once.
    template <typename Hits> bool takeIf(Hits hits)
    {
        if (!m_armed.load(std::memory_order_acquire))
            return false;
        const std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_value || !hits(*m_value))
            return false;
        m_value.reset();
        m_armed.store(false, std::memory_order_release);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
    std::atomic<bool> m_armed{false};
};

} // namespace platform
