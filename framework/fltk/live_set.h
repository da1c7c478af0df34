// The handles of one kind that stand for live records. A call given a handle looks it up here
// before it touches the record, so a stale or made-up handle fails instead of crashing.
#pragma once

#include <algorithm>
#include <vector>

namespace fltk_backend {

template <typename Handle>
class LiveSet {
public:
    void Add(Handle handle) { m_handles.push_back(handle); }
    void Remove(Handle handle)
    {
        m_handles.erase(std::remove(m_handles.begin(), m_handles.end(), handle), m_handles.end());
    }
    bool Contains(Handle handle) const
    {
        return handle != nullptr && std::find(m_handles.begin(), m_handles.end(), handle) != m_handles.end();
    }
    // In the order they were added.
    const std::vector<Handle>& All() const { return m_handles; }

private:
    std::vector<Handle> m_handles;
};

}  // namespace fltk_backend
