/*
 * Writers and readers share each slot through a sequence number: record marks the slot odd, copies
 * the text, then marks it even with the line's own number, and read accepts a copy only if that
 * even value is seen both before and after copying.
 */
#include "core/BreadcrumbRing.h"

#include <cstring>

namespace dovra {

BreadcrumbRing& BreadcrumbRing::global() {
    static BreadcrumbRing ring;
    return ring;
}

void BreadcrumbRing::record(const char* text, std::size_t length, std::int64_t timeMs) {
    // Claim a line number first so that concurrent writers take different slots.
    const std::uint32_t claimed = m_next.fetch_add(1, std::memory_order_acq_rel);
    Slot& slot = m_slots[claimed % capacity];
    slot.sequence.store(2 * claimed + 1, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_release);
    const std::size_t kept = length < std::size_t(textSize) ? length : std::size_t(textSize);
    for (std::size_t i = 0; i < kept; ++i) {
        const char c = text[i];
        slot.line.text[i] = (c == '\n' || c == '\r') ? ' ' : c;
    }
    slot.line.length = kept;
    slot.line.timeMs = timeMs;
    slot.sequence.store(2 * claimed + 2, std::memory_order_release);
}

bool BreadcrumbRing::read(std::uint32_t n, Line& out) const {
    const Slot& slot = m_slots[n % capacity];
    if (slot.sequence.load(std::memory_order_acquire) != 2 * n + 2) return false;
    std::memcpy(&out, &slot.line, sizeof out);
    std::atomic_thread_fence(std::memory_order_acquire);
    // The second check rejects a copy taken while a writer reused the slot.
    return slot.sequence.load(std::memory_order_relaxed) == 2 * n + 2;
}

void BreadcrumbRing::clear() {
    for (Slot& slot : m_slots) slot.sequence.store(0, std::memory_order_relaxed);
    m_next.store(0, std::memory_order_release);
}

}  // namespace dovra
