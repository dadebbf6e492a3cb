// A stack of keys with a membership test, for walks over nested values that
// must notice when they meet a value they are already inside. The first few
// levels are searched directly; deeper ones are also kept in a hash set, so
// the test costs the same at any depth and deep nesting stays linear.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>
#include <vector>

#include "platform/Memory.h"

namespace tovan {

template <class Key, class Hash = std::hash<Key>> class ActiveStack {
public:
    void push(const Key& key) {
        if (m_items.size() >= direct_levels) m_deep.insert(key);
        m_items.push_back(key);
    }
    void pop() {
        if (m_items.size() > direct_levels) m_deep.erase(m_items.back());
        m_items.pop_back();
    }
    bool contains(const Key& key) const {
        size_t direct = m_items.size() < direct_levels ? m_items.size() : direct_levels;
        for (size_t i = 0; i < direct; i++) {
            if (m_items[i] == key) return true;
        }
        return m_items.size() > direct_levels && m_deep.count(key) > 0;
    }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const Key& back() const { return m_items.back(); }
    // Drops every level above `size` (used to recover after an error).
    void truncate(size_t size) {
        while (m_items.size() > size) pop();
    }
    void clear() {
        m_items.clear();
        m_deep.clear();
    }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    static constexpr size_t direct_levels = 16;
    // Collected memory, so keys that point into the language's values keep
    // them visible to the collector while the walk runs.
    std::vector<Key, GcAllocator<Key>> m_items;
    std::unordered_set<Key, Hash, std::equal_to<Key>, GcAllocator<Key>> m_deep;
};

} // namespace tovan
