// Fuzz target for the profile reader. The input is the profile file. The
// layer's queries must hand out whole values only and never touch the
// caller's buffer beyond the value; the settings read at start-up must lie
// in the ranges the program writes; a write must read back and leave every
// other value as it was.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "viewdata/profile.h"
#include "scratch.h"

namespace {

std::string ScratchFile()
{
    static const std::string path = FuzzScratchFile(".ini");
    return path;
}

struct Key {
    PCSZ pszApp;
    PCSZ pszKey;
};
constexpr Key Keys[] = {{"Window", "sizex"}, {"Window", "sizey"}, {"color", "mode"}, {"color", "seed"},
                        {"color", "change"}, {"misc", "prop"},   {"misc", "prio"},  {"a", "b"}};

// One key's value as the layer hands it out: found, length, the 16 bytes
// of a buffer with room for cbRoom and a guard pattern after it.
struct Answer {
    BOOL fFound;
    ULONG cb;
    std::array<BYTE, 16> buffer;
    bool operator==(const Answer&) const = default;
};

Answer Ask(HINI hini, const Key& k, ULONG cbRoom)
{
    Answer a{};
    a.buffer.fill(0xa5);
    a.cb = cbRoom;
    a.fFound = PrfQueryProfileData(hini, k.pszApp, k.pszKey, a.buffer.data(), &a.cb);
    const ULONG cbTouched = a.fFound ? a.cb : 0;
    if (a.fFound && a.cb > cbRoom)
        std::abort();  // more than the buffer holds
    for (size_t i = cbTouched; i < a.buffer.size(); ++i)
        if (a.buffer[i] != 0xa5)
            std::abort();  // written outside the value
    ULONG cbLength = 0;
    const BOOL fLength = PrfQueryProfileData(hini, k.pszApp, k.pszKey, nullptr, &cbLength);
    if (fLength != (a.fFound || a.cb > cbRoom) || (fLength && cbLength != a.cb))
        std::abort();  // the length query disagrees with the value
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ScratchFile();
    unlink(path.c_str());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::array<Answer, std::size(Keys)> before;
    HINI hini = PrfOpenProfile(0, path.c_str());
    for (size_t i = 0; i < std::size(Keys); ++i) {
        before[i] = Ask(hini, Keys[i], 4);
        Ask(hini, Keys[i], 1);
    }
    PrfCloseProfile(hini);

    pszProfile = const_cast<char*>(path.c_str());
    ViewData t = DefaultTemplate();
    ReadSettingsProfile(&t);
    pszProfile = nullptr;
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    if (t.calc.cx < 1 || t.calc.cx > cxScreen || t.calc.cy < 1 || t.calc.cy > cyScreen ||
        t.calc.seed < 0 || t.calc.seed > 999999999 || t.calc.colorChange < 1 || t.calc.colorChange > 20 ||
        (t.fProportional != FALSE && t.fProportional != TRUE) || (t.fIdlePriority != FALSE && t.fIdlePriority != TRUE))
        std::abort();  // a setting the program never writes

    // Rewrite one key from the input's last bytes.
    const size_t iKey = size > 0 ? data[size - 1] % std::size(Keys) : 0;
    LONG value = 0;
    std::memcpy(&value, data + (size >= 5 ? size - 5 : 0), size >= 5 ? 4 : 0);
    hini = PrfOpenProfile(0, path.c_str());
    const BOOL fWritten = PrfWriteProfileData(hini, Keys[iKey].pszApp, Keys[iKey].pszKey, &value, sizeof value);
    PrfCloseProfile(hini);
    if (fWritten) {
        hini = PrfOpenProfile(0, path.c_str());
        for (size_t i = 0; i < std::size(Keys); ++i) {
            const Answer after = Ask(hini, Keys[i], 4);
            if (i == iKey ? !after.fFound || after.cb != 4 || std::memcmp(after.buffer.data(), &value, 4) != 0
                          : !(after == before[i]))
                std::abort();  // the value written does not read back, or another changed
        }
        PrfCloseProfile(hini);
    }
    unlink(path.c_str());
    return 0;
}
