// The worker at depth: a deep place's picture, its pans, the reference kept
// across pans, colours and limits, and the queue looked at while the
// reference is computed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "engine/deepcell.h"
#include "support/pictures.h"
#include "support/tempdir.h"
#include "viewdata/deepplace.h"
#include "worker_fixture.h"

namespace {

// The centre of a public deep location (bench/deep/e1000.loc): every
// depth below has structure about it.
std::string LocationValue(const char* key)
{
    std::ifstream in(ZENTOLO_DEEP_LOCATIONS "/e1000.loc");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(std::string(key) + "=", 0) == 0)
            return line.substr(std::char_traits<char>::length(key) + 1);
    ADD_FAILURE() << "no " << key << " in the location";
    return "0";
}
const std::string CENTRE_RE = LocationValue("re");
const std::string CENTRE_IM = LocationValue("im");

// The place of a picture `width` wide (a decimal) about the centre, its
// spacing width / cx rounded once, as zentolo-render's --width takes it.
DeepPlaceRef Place(const char* width, LONG cx, LONG cy)
{
    MpfrValue w(256), s(53);
    mpfr_set_str(w.get(), width, 10, MPFR_RNDN);
    mpfr_div_si(s.get(), w.get(), cx, MPFR_RNDN);
    auto place = std::make_shared<DeepRegion>();
    EXPECT_TRUE(SetDeepRegion(place.get(), CENTRE_RE.c_str(), CENTRE_IM.c_str(), FeFromMpfr(s.get()), cx, cy));
    return place;
}

class Deep : public WorkerFixture {
protected:
    // The image at the place, every pixel new, and its first pass.
    void ShowPlace(const DeepPlaceRef& place, LONG limit, LONG mode = 0)
    {
        calc.colorMode = mode;
        const Region r = RegionOfPlace(*place);
        StartImage(place->cx, place->cy, r.reLeft, r.reRight, r.imBottom, r.imTop, limit);
        SetDeepRequest(&ws, new DeepPlaceRef(place));
        CalculationLoop(&ws);
    }
    std::vector<BYTE> Picture() const
    {
        std::vector<BYTE> all;
        for (LONG y = 0; y < calc.cy; ++y) {
            const std::vector<BYTE> row = Row(y);
            all.insert(all.end(), row.begin(), row.begin() + 3 * calc.cx);
        }
        return all;
    }
    // The messages of the number in the client's queue, their mp1 in order.
    std::vector<LONG> Posted(ULONG msg) const
    {
        std::vector<LONG> out;
        for (const QMSG& q : NullPeekQueue(hmqClient))
            if (q.msg == msg)
                out.push_back(LONGFROMMP(q.mp1));
        return out;
    }
    // The places handed to the window are the test's to delete.
    void TearDown() override
    {
        for (const QMSG& m : NullPeekQueue(hmqClient))
            if (m.msg == UM_DEEP_PLACE)
                delete static_cast<DeepPlaceRef*>(m.mp1);
        WorkerFixture::TearDown();
    }
};

int RunRender(const std::string& args, const TempDir& dir)
{
    const std::string cmd =
        "cd '" + dir.Path().string() + "' && '" ZENTOLO_RENDER_EXE "' " + args + " 2>>stderr.txt </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Depth {
    const char* width;
    LONG limit;
};
// Doubles for the pixels' differences at 1e-100, the wide type beyond.
const Depth Depths[] = {{"1e-100", 3000}, {"1e-300", 20000}, {"1e-1000", 20000}};

}  // namespace

// The view's picture of a deep place is zentolo-render's picture of it,
// byte for byte, in plain and smooth colours; one pass, one pair of
// notifications.
TEST_F(Deep, APlacesPictureIsTheRenderOfThatPlace)
{
    constexpr LONG cx = 64, cy = 48;
    for (const Depth& d : Depths)
        for (const LONG mode : {2, 6}) {
            SCOPED_TRACE(testing::Message() << d.width << " mode " << mode);
            const size_t cStarted = Posted(UM_CALC_STARTED).size(), cDone = Posted(UM_CALC_DONE).size();
            ShowPlace(Place(d.width, cx, cy), d.limit, mode);
            EXPECT_EQ(Posted(UM_CALC_STARTED).size(), cStarted + 1);
            EXPECT_EQ(Posted(UM_CALC_DONE).size(), cDone + 1);
            const std::vector<BYTE> states = States();
            ASSERT_EQ(std::count(states.begin(), states.end(), PIX_NEW), 0);
            TempDir dir;
            const std::string args = "--size=64x48 --centre=" + CENTRE_RE + "," + CENTRE_IM +
                                     " --width=" + d.width + " --limit=" + std::to_string(d.limit) +
                                     " --mode=" + std::to_string(mode) + " --seed=32 --change=10 out.bmp";
            ASSERT_EQ(RunRender(args, dir), 0) << args;
            const Pixels rendered = ReadPicturePixels(dir.File("out.bmp"));
            ASSERT_EQ(rendered.cx, cx);
            // The file's rows top first, the view's bottom first.
            std::vector<BYTE> fromFile;
            for (LONG y = cy - 1; y >= 0; --y)
                fromFile.insert(fromFile.end(), rendered.bgr.begin() + 3 * cx * y,
                                rendered.bgr.begin() + 3 * cx * (y + 1));
            const std::vector<BYTE> shown = Picture();
            size_t cDiffer = 0;
            for (size_t i = 0; i < shown.size(); ++i)
                cDiffer += shown[i] != fromFile[i];
            EXPECT_EQ(cDiffer, 0u) << "bytes that differ";
            std::set<std::vector<BYTE>> colours;
            for (size_t i = 0; i + 3 <= shown.size(); i += 3)
                colours.insert(std::vector<BYTE>(shown.begin() + i, shown.begin() + i + 3));
            EXPECT_GT(colours.size(), 20u) << "a picture with structure";
        }
}
