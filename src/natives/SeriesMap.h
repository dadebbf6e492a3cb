// An identity map from series to series, used by walks that must meet each
// series once (binding) and by deep copies that keep shared series shared
// and cycles closed. The first few pairs sit in the map itself (the usual
// copy of a small function body allocates nothing for it); more move to open
// addressing over collected memory, so the series stay visible to the
// collector either way (a map lives on the native stack).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Series.h"
#include "platform/Memory.h"

namespace tovan {

class SeriesMap {
  public:
    // The value stored for `key`, or null.
    Series* find(const Series* key) const {
        if (m_slots.empty()) {
            for (size_t i = 0; i < m_small_count; i++) {
                if (m_small[i].key == key) return m_small[i].value;
            }
            return nullptr;
        }
        size_t mask = m_slots.size() - 1;
        for (size_t i = slot_of(key, mask);; i = (i + 1) & mask) {
            if (m_slots[i].key == key) return m_slots[i].value;
            if (!m_slots[i].key) return nullptr;
        }
    }
    void insert(const Series* key, Series* value) {
        if (m_slots.empty()) {
            for (size_t i = 0; i < m_small_count; i++) {
                if (m_small[i].key == key) {
                    m_small[i].value = value;
                    return;
                }
            }
            if (m_small_count < small_size) {
                m_small[m_small_count++] = {key, value};
                return;
            }
            grow();
            for (size_t i = 0; i < m_small_count; i++) insert(m_small[i].key, m_small[i].value);
        }
        if ((m_count + 1) * 2 > m_slots.size()) grow();
        size_t mask = m_slots.size() - 1;
        size_t i = slot_of(key, mask);
        while (m_slots[i].key && m_slots[i].key != key)
            i = (i + 1) & mask;
        if (!m_slots[i].key) m_count++;
        m_slots[i] = {key, value};
    }

  private:
    struct Slot {
        const Series* key;
        Series* value;
    };
    static size_t slot_of(const Series* key, size_t mask) {
        uintptr_t p = reinterpret_cast<uintptr_t>(key);
        return static_cast<size_t>((p >> 4) ^ (p >> 13)) & mask;
    }
    void grow() {
        std::vector<Slot, GcAllocator<Slot>> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{nullptr, nullptr});
        m_count = 0;
        for (const Slot& s : old) {
            if (s.key) insert(s.key, s.value);
        }
    }

    static constexpr size_t small_size = 8;
    Slot m_small[small_size];
    size_t m_small_count = 0;
    std::vector<Slot, GcAllocator<Slot>> m_slots;
    size_t m_count = 0;
};

} // namespace tovan
