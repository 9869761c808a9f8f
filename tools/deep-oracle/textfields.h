// Whole-field number reads shared by the fixture and location readers.
#pragma once

#include <charconv>
#include <string_view>

// The field as a whole integer of type T: no sign of '+', no spaces, no
// trailing text, in T's range.
template <class T>
bool ReadWhole(std::string_view text, T* pValue)
{
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    *pValue = v;
    return true;
}
