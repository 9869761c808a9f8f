// Drag information: a driver describes a drag of files over a window; the
// window reads it through the Drg* calls while it handles DM_DRAGOVER or
// DM_DROP. A drag's information lives until the driver frees it.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../host/driver.h"
#include "../pmdrag.h"

namespace {

// One allocation: the DRAGINFO followed by its items.
struct DragBlock {
    // The address of this member is what callers hold as their PDRAGINFO, and it is also the key
    // in g_drags.
    DRAGINFO info;
    std::vector<DRAGITEM> items;
};

// Guards both tables and g_nextString. It is not recursive, so code holding it must not call a
// function that takes it.
std::mutex& g_dragLock = *new std::mutex;
auto& g_strings = *new std::map<HSTR, std::string>;
auto& g_drags = *new std::map<PDRAGINFO, std::unique_ptr<DragBlock>>;
HSTR g_nextString = 1;

// The caller must hold g_dragLock. The pointer is only compared as a key, not read through, so one
// already freed simply yields null.
DragBlock* Find(PDRAGINFO p)
{
    auto it = g_drags.find(p);
    return it == g_drags.end() ? nullptr : it->second.get();
}

}  // namespace

HSTR DrgAddStrHandle(PCSZ psz)
{
    std::lock_guard lock(g_dragLock);
    HSTR h = g_nextString++;
    // Equal texts still get separate handles, so freeing one drag's strings leaves another's
    // alone. Null is stored as empty text.
    g_strings[h] = psz ? psz : "";
    return h;
}

ULONG DrgQueryStrNameLen(HSTR hstr)
{
    std::lock_guard lock(g_dragLock);
    auto it = g_strings.find(hstr);
    return it == g_strings.end() ? 0 : static_cast<ULONG>(it->second.size());
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer)
{
    std::lock_guard lock(g_dragLock);
    auto it = g_strings.find(hstr);
    if (it == g_strings.end() || cbBuffer == 0 || !pBuffer)
        return 0;
    // One byte is kept for the terminator, which the result leaves out: "report.txt" into 5 bytes
    // gives "repo" and returns 4.
    const ULONG n = std::min<ULONG>(static_cast<ULONG>(it->second.size()), cbBuffer - 1);
    std::memcpy(pBuffer, it->second.data(), n);
    pBuffer[n] = '\0';
    return n;
}

BOOL DrgAccessDraginfo(PDRAGINFO pdinfo)
{
    std::lock_guard lock(g_dragLock);
    return Find(pdinfo) ? TRUE : FALSE;
}

ULONG DrgQueryDragitemCount(PDRAGINFO pdinfo)
{
    std::lock_guard lock(g_dragLock);
    DragBlock* b = Find(pdinfo);
    return b ? static_cast<ULONG>(b->items.size()) : 0;
}

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i)
{
    std::lock_guard lock(g_dragLock);
    DragBlock* b = Find(pdinfo);
    // The pointer leads into the block's own vector, so it is good only until DrgFreeDraginfo.
    return b && i < b->items.size() ? &b->items[i] : nullptr;
}

BOOL DrgVerifyType(PDRAGITEM pditem, PCSZ pszType)
{
    if (!pditem || !pszType)
        return FALSE;
    std::lock_guard lock(g_dragLock);
    auto it = g_strings.find(pditem->hstrType);
    if (it == g_strings.end())
        return FALSE;
    const std::string& types = it->second;
    // Walks the comma-separated list, trimming spaces around each name and comparing with case:
    // "Plain Text, C Code" gives "Plain Text", then restarts at 11 for "C Code". The <= lets an
    // empty list or a trailing comma yield one empty name.
    for (size_t start = 0; start <= types.size();) {
        size_t comma = types.find(',', start);
        std::string one = types.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!one.empty() && one.front() == ' ')
            one.erase(0, 1);
        while (!one.empty() && one.back() == ' ')
            one.pop_back();
        if (one == pszType)
            return TRUE;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return FALSE;
}

BOOL DrgFreeDraginfo(PDRAGINFO pdinfo)
{
    std::lock_guard lock(g_dragLock);
    auto it = g_drags.find(pdinfo);
    if (it == g_drags.end())
        return FALSE;
    // The strings go first, while the items that hold their handles still exist.
    for (const DRAGITEM& item : it->second->items)
        for (HSTR h : {item.hstrType, item.hstrRMF, item.hstrContainerName, item.hstrSourceName, item.hstrTargetName})
            g_strings.erase(h);
    g_drags.erase(it);
    return TRUE;
}

PDRAGINFO HostMakeDraginfo(const std::vector<HostDragItem>& items, LONG x, LONG y)
{
    auto block = std::make_unique<DragBlock>();
    for (const HostDragItem& item : items) {
        DRAGITEM di{};
        // DrgAddStrHandle takes g_dragLock itself, so this function may lock only after the loop.
        di.hstrType = DrgAddStrHandle(item.type.c_str());
        di.hstrRMF = DrgAddStrHandle("<DRM_OS2FILE,DRF_UNKNOWN>");
        di.hstrContainerName = DrgAddStrHandle(item.container.c_str());
        di.hstrSourceName = DrgAddStrHandle(item.source.c_str());
        di.hstrTargetName = DrgAddStrHandle(item.source.c_str());
        block->items.push_back(di);
    }
    block->info.cbDraginfo = sizeof(DRAGINFO);
    block->info.cbDragitem = sizeof(DRAGITEM);
    block->info.usOperation = DO_UNKNOWN;
    block->info.xDrop = static_cast<SHORT>(x);
    block->info.yDrop = static_cast<SHORT>(y);
    block->info.cditem = static_cast<USHORT>(block->items.size());
    // Taken before the move empties block. Moving the unique_ptr leaves the DragBlock where it is,
    // so the address stays right.
    PDRAGINFO p = &block->info;
    std::lock_guard lock(g_dragLock);
    g_drags[p] = std::move(block);
    return p;
}
