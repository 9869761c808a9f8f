// The worker found no memory for a limit's reference: the view says so
// once per limit, however many passes meet the same refusal.
#include <cstdio>

#include "view_fixture.h"

#include "platform/core/inspect.h"
#include "view/deepmemory.h"

namespace {

class DeepMemory : public ViewFixture {};

std::string TextFor(long limit)
{
    char sz[256];
    std::snprintf(sz, sizeof sz, DEEP_NO_MEMORY_TEXT, limit);
    return sz;
}

}  // namespace

TEST_F(DeepMemory, OneBoxPerLimit)
{
    const HWND hwnd = OpenView(NewRecord());
    PumpUntilIdle(hwnd);
    const size_t boxes = NullQueryMessageBoxes().size();
    for (const LONG limit : {10000000, 10000000, 200000000, 200000000, 10000000}) {
        WinPostMsg(hwnd, UM_DEEP_NO_MEMORY, MPFROMLONG(limit), nullptr);
        PumpUntilIdle(hwnd);
    }
    const auto shown = NullQueryMessageBoxes();
    ASSERT_EQ(shown.size(), boxes + 3) << "a box when the limit changes, none for a repeat";
    EXPECT_EQ(shown[boxes].text, TextFor(10000000));
    EXPECT_EQ(shown[boxes + 1].text, TextFor(200000000));
    EXPECT_NE(shown[boxes].text.find("10000000"), std::string::npos);
}
