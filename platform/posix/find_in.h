// One search for the stand-in's tables (speeds, framings, line commands): the entry whose field
// holds a key.
#pragma once

namespace comm_posix {

// Finds the table entry whose `field` equals `key`, or null.
template <typename Table, typename Key, typename Field>
auto FindIn(const Table& table, Key key, Field field) -> decltype(&table[0])
{
    for (const auto& entry : table)
        if (entry.*field == key)
            return &entry;
    return nullptr;
}

}  // namespace comm_posix
