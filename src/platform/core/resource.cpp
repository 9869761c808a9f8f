// Resources: the program's constant tables (menu templates, dialog
// templates, the frame icon) registered by type and id.
#include <map>
#include <mutex>
#include <utility>

#include "../pmwin.h"

namespace {

struct Resource {
    const void* pData;
    ULONG cbData;
};

std::mutex& g_resourcesLock = *new std::mutex;
auto& g_resources = *new std::map<std::pair<ULONG, ULONG>, Resource>;

}  // namespace

BOOL WinRegisterResource(ULONG idType, ULONG idName, const void* pData, ULONG cbData)
{
    if (!pData)
        return FALSE;
    std::lock_guard lock(g_resourcesLock);
    g_resources[{idType, idName}] = Resource{pData, cbData};
    return TRUE;
}

const void* WinQueryResource(ULONG idType, ULONG idName, ULONG* pcbData)
{
    std::lock_guard lock(g_resourcesLock);
    auto it = g_resources.find({idType, idName});
    if (it == g_resources.end())
        return nullptr;
    if (pcbData)
        *pcbData = it->second.cbData;
    return it->second.pData;
}
