// Command tables: the search through a class's table and its bases', and the call of a handler.
#include "framework/afxwin.h"

namespace {

bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wParam)
{
    if (entry.nMessage != message)
        return false;
    if (message != WM_COMMAND)
        return true;
    // The high word of wParam is the notification code, the low word the id. BN_CLICKED is 0, so a
    // click on IDOK (1) arrives as wParam 1 and matches an ON_COMMAND entry too.
    return entry.nCode == HIWORD(wParam) && entry.nID == LOWORD(wParam);
}

}  // namespace

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam)
{
    // Going from derived to base lets a class's own entry hide its base's for the same message.
    for (; map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
            if (Matches(*entry, message, wParam))
                return entry;
        }
    }
    return nullptr;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root table holds just the terminator, and its null base getter ends the search.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // GetMessageMap is virtual, so the search starts at the object's most derived table.
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, wParam);
    if (entry == nullptr)
        return FALSE;
    // Handlers that return nothing report 0; when no entry matches, the caller's result is left
    // untouched.
    LRESULT value = 0;
    switch (entry->nSig) {
    case AfxSig_vv:
        (this->*entry->pfn_vv)();
        break;
    case AfxSig_vwl:
        (this->*entry->pfn_vwl)(static_cast<UINT>(wParam), lParam);
        break;
    case AfxSig_hv:
        value = reinterpret_cast<LRESULT>((this->*entry->pfn_hv)());
        break;
    case AfxSig_end:
        return FALSE;
    }
    if (result != nullptr)
        *result = value;
    return TRUE;
}
