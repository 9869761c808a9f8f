// Memory device contexts, presentation spaces and 24-bit bitmaps. Each
// presentation space serialises its operations with its own mutex, so a row
// transfer, a block copy and a bitmap replacement are each complete with
// respect to other threads.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "../pmgpi.h"
#include "inspect.h"
#include "internal.h"

namespace {

using core::Bitmap;

// The drawing state behind an HPS. It comes either from GpiCreatePS, tied to a memory device
// context, or from CreateSurfacePS, tied to a window. Except for the links set at creation, its
// fields are read and changed under pLock.
struct PresSpace {
    // A memory presentation space has its own lock; one on a window's
    // surface shares the surface's lock with the window.
    std::shared_ptr<std::mutex> pLock = std::make_shared<std::mutex>();
    HDC hdc = NULLHANDLE;
    // Handle of the bitmap chosen with GpiSetBitmap. A window's presentation space starts with a
    // bitmap but no handle here.
    HBITMAP hbm = NULLHANDLE;
    // Null until a bitmap is selected and again after GpiDestroyPS, so each operation checks it
    // after taking the lock.
    std::shared_ptr<Bitmap> bitmap;
    GpiRowCounters counters{};
    HWND hwnd = NULLHANDLE;  // set for a window's presentation space
    // When set, rclClip limits drawing in addition to the bitmap's bounds. Its right and top edges
    // are exclusive. Row transfers do not consult it.
    bool fClip = false;
    RECTL rclClip{};
    // Consulted by DrawLine alone: FM_INVERT flips pixels, and any other value draws black.
    LONG lMix = FM_OVERPAINT;
    POINTL ptlCurrent{0, 0};
};

// The hps link allows one presentation space per context and keeps DevCloseDC from removing a
// context in use.
struct DeviceContext {
    LONG lType = 0;
    HPS hps = NULLHANDLE;
};

// One lock for the three tables; the presentation spaces' own locks are
// taken only after it has been released, or inside it for a selection.
// Never destroyed, like the queue table.
std::mutex& g_tablesLock = *new std::mutex;
auto& g_dcs = *new std::unordered_map<HDC, std::shared_ptr<DeviceContext>>;
auto& g_pss = *new std::unordered_map<HPS, std::shared_ptr<PresSpace>>;
auto& g_bitmaps = *new std::unordered_map<HBITMAP, std::shared_ptr<Bitmap>>;
// One counter serves all three tables, so a bitmap's handle is not also the handle of a
// presentation space or device context. Guarded by g_tablesLock.
LHANDLE g_nextHandle = 0x100;

// Returns a shared_ptr copy, so the object outlives the table lock even if another thread erases
// its entry meanwhile. Do not call this while holding g_tablesLock: the mutex is not recursive and
// the thread would block on itself.
template <class Table>
typename Table::mapped_type Find(Table& table, LHANDLE h)
{
    std::lock_guard lock(g_tablesLock);
    auto it = table.find(h);
    return it == table.end() ? nullptr : it->second;
}

// Pixels of a window's surface that are written over no longer show an
// inversion.
void ForgetInversions(Bitmap& bmp, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop)
{
    // Besides saving time, this keeps the loop away from the flag array, which stays empty until a
    // first inversion is recorded.
    if (bmp.cInverted == 0)
        return;
    xLeft = std::max<LONG>(xLeft, 0);
    yBottom = std::max<LONG>(yBottom, 0);
    xRight = std::min(xRight, bmp.cx);
    yTop = std::min(yTop, bmp.cy);
    for (LONG y = yBottom; y < yTop; ++y)
        for (LONG x = xLeft; x < xRight; ++x) {
            BYTE& flag = bmp.inverted[static_cast<size_t>(y) * static_cast<size_t>(bmp.cx) + static_cast<size_t>(x)];
            // Flags are 0 or 1, so subtracting one keeps cInverted equal to the number of set
            // flags.
            bmp.cInverted -= flag;
            flag = 0;
        }
}

// Rows of a caller's buffer that may be transferred: the buffer must be a
// 24-bit layout of positive width.
bool RowLayout(const BITMAPINFO2* pbmi, LONG* pcx, ULONG* pstride)
{
    if (!pbmi || pbmi->hdr.cBitCount != 24 || pbmi->hdr.cPlanes != 1)
        return false;
    // A width too large for LONG turns negative here and is refused by the next test.
    LONG cx = static_cast<LONG>(pbmi->hdr.cx);
    if (cx <= 0)
        return false;
    *pcx = cx;
    *pstride = RowBytes24(cx);
    return true;
}

enum class Direction { ToBuffer, ToBitmap };

// Shared body of GpiQueryBitmapBits and GpiSetBitmapBits. Each passes null for the pointer its
// direction does not use, so the check for both being null catches a caller's missing buffer.
// Returns the number of rows really copied, or GPI_ALTERROR.
LONG TransferRows(HPS hps, LONG lScanStart, LONG lScans, BYTE* pbBuffer, const BYTE* pbSource,
                  const BITMAPINFO2* pbmi, Direction dir)
{
    LONG cxBuf;
    ULONG strideBuf;
    if (lScans < 0 || !RowLayout(pbmi, &cxBuf, &strideBuf) || (!pbBuffer && !pbSource))
        return GPI_ALTERROR;
    auto ps = Find(g_pss, hps);
    if (!ps)
        return GPI_ALTERROR;
    std::lock_guard lock(*ps->pLock);
    Bitmap* bmp = ps->bitmap.get();
    if (!bmp)
        return GPI_ALTERROR;
    // A row of another width is clipped to what both hold: a row of an old
    // size written into a new bitmap can never reach outside it.
    const size_t cbCopy = 3 * static_cast<size_t>(std::min(cxBuf, bmp->cx));
    LONG copied = 0;
    for (LONG i = 0; i < lScans; ++i) {
        // Rows outside the bitmap are skipped but keep their place in the buffer. With lScanStart
        // -2, lScans 5 and a bitmap 10 high, buffer rows 0 and 1 are left alone, rows 2 to 4 pair
        // with bitmap rows 0 to 2, and the result is 3.
        const LONG y = lScanStart + i;
        if (y < 0 || y >= bmp->cy)
            continue;
        const size_t offBuf = static_cast<size_t>(i) * strideBuf;
        if (dir == Direction::ToBuffer) {
            std::memcpy(pbBuffer + offBuf, bmp->Row(y), cbCopy);
        } else {
            std::memcpy(bmp->Row(y), pbSource + offBuf, cbCopy);
            ForgetInversions(*bmp, 0, y, static_cast<LONG>(cbCopy / 3), y + 1);
        }
        ++copied;
    }
    (dir == Direction::ToBuffer ? ps->counters.cRowsQueried : ps->counters.cRowsSet) += copied;
    return copied;
}

// A copy in progress: lower left corners of target and source, and one size for both. Clipping
// must move the two corners together, or the picture would shift.
struct Block {
    LONG xDst, yDst, xSrc, ySrc, cx, cy;
};

// Clips a copy of cx by cy pixels to the bounds of both bitmaps.
bool ClipBlock(Block& b, const Bitmap& dst, const Bitmap& src)
{
    auto clipLow = [](LONG& d, LONG& s, LONG& n) {
        // The larger overhang decides for both sides. With xDst -3, xSrc 2 and cx 10 the shift is
        // 3, giving xDst 0, xSrc 5 and cx 7.
        LONG shift = std::max(0 - d, 0 - s);
        if (shift > 0) {
            d += shift;
            s += shift;
            n -= shift;
        }
    };
    clipLow(b.xDst, b.xSrc, b.cx);
    clipLow(b.yDst, b.ySrc, b.cy);
    // Runs after the low edges are settled, since the room left depends on the final corners.
    // Continuing the example with a source 8 wide, only 8 - 5 = 3 pixels remain.
    b.cx = std::min({b.cx, dst.cx - b.xDst, src.cx - b.xSrc});
    b.cy = std::min({b.cy, dst.cy - b.yDst, src.cy - b.ySrc});
    return b.cx > 0 && b.cy > 0;
}

// Clips the target of a copy to a rectangle, moving the source with it.
void ClipToRect(Block& b, const RECTL& r)
{
    // Clipping to x 10..20 with xDst 5, xSrc 0 and cx 30 cuts 5 on the left, giving xDst 10, xSrc
    // 5, cx 25, and then cx 10. A target wholly outside ends with a size of zero or less, which
    // ClipBlock turns down.
    const LONG left = std::max<LONG>(0, r.xLeft - b.xDst), bottom = std::max<LONG>(0, r.yBottom - b.yDst);
    b.xDst += left;
    b.xSrc += left;
    b.cx -= left;
    b.yDst += bottom;
    b.ySrc += bottom;
    b.cy -= bottom;
    b.cx = std::min(b.cx, r.xRight - b.xDst);
    b.cy = std::min(b.cy, r.yTop - b.yDst);
}

// Expects a block that ClipBlock has accepted, as it checks no bounds itself. The caller holds the
// locks of both bitmaps.
void CopyBlock(Bitmap& dst, Bitmap& src, const Block& b)
{
    const size_t cb = 3 * static_cast<size_t>(b.cx);
    // Within one bitmap the rows are visited so that no source row is
    // overwritten before it is read; memmove handles overlap inside a row.
    const bool fUpward = &dst == &src && b.yDst > b.ySrc;
    for (LONG i = 0; i < b.cy; ++i) {
        LONG r = fUpward ? b.cy - 1 - i : i;
        std::memmove(dst.Row(b.yDst + r) + 3 * static_cast<size_t>(b.xDst),
                     src.Row(b.ySrc + r) + 3 * static_cast<size_t>(b.xSrc), cb);
    }
    ForgetInversions(dst, b.xDst, b.yDst, b.xDst + b.cx, b.yDst + b.cy);
}

// Nearest-neighbour stretch of the source rectangle aptl[2]..aptl[3] onto
// the target rectangle aptl[0]..aptl[1]. The source is copied first, so
// source and target may be the same bitmap.
void StretchBlock(PresSpace& dst, Bitmap& src, const POINTL* aptl)
{
    Bitmap& out = *dst.bitmap;
    const LONG tw = aptl[1].x - aptl[0].x, th = aptl[1].y - aptl[0].y;
    const LONG sw = aptl[3].x - aptl[2].x, sh = aptl[3].y - aptl[2].y;
    // Empty or mirrored rectangles draw nothing; it also keeps the divisors below from being zero.
    if (tw <= 0 || th <= 0 || sw <= 0 || sh <= 0)
        return;
    std::vector<BYTE> copy(src.bits.begin(), src.bits.end());
    RECTL clip{0, 0, out.cx, out.cy};
    if (dst.fClip)
        clip = RECTL{std::max(clip.xLeft, dst.rclClip.xLeft), std::max(clip.yBottom, dst.rclClip.yBottom),
                     std::min(clip.xRight, dst.rclClip.xRight), std::min(clip.yTop, dst.rclClip.yTop)};
    for (LONG ty = std::max(aptl[0].y, clip.yBottom); ty < std::min(aptl[1].y, clip.yTop); ++ty) {
        // Samples at the centre of each target row, in 64 bits so the product does not overflow.
        // Stretching 2 rows onto 4 picks source offsets 0, 0, 1, 1; shrinking 4 onto 2 picks 1 and
        // 3. The offset is taken from the unclipped target, so clipping does not change which row
        // is sampled.
        const LONG sy = aptl[2].y + static_cast<LONG>((2LL * (ty - aptl[0].y) + 1) * sh / (2LL * th));
        if (sy < 0 || sy >= src.cy)
            continue;
        for (LONG tx = std::max(aptl[0].x, clip.xLeft); tx < std::min(aptl[1].x, clip.xRight); ++tx) {
            const LONG sx = aptl[2].x + static_cast<LONG>((2LL * (tx - aptl[0].x) + 1) * sw / (2LL * tw));
            if (sx < 0 || sx >= src.cx)
                continue;
            std::memcpy(out.Row(ty) + 3 * static_cast<size_t>(tx),
                        copy.data() + static_cast<size_t>(sy) * src.stride + 3 * static_cast<size_t>(sx), 3);
            ForgetInversions(out, tx, ty, tx + 1, ty + 1);
        }
    }
}

// Inverts (or blackens) the pixels of a line from a to b, b itself left out.
void DrawLine(PresSpace& ps, POINTL a, POINTL b)
{
    Bitmap& bmp = *ps.bitmap;
    RECTL clip{0, 0, bmp.cx, bmp.cy};
    if (ps.fClip)
        clip = RECTL{std::max(clip.xLeft, ps.rclClip.xLeft), std::max(clip.yBottom, ps.rclClip.yBottom),
                     std::min(clip.xRight, ps.rclClip.xRight), std::min(clip.yTop, ps.rclClip.yTop)};
    const LONG dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const LONG steps = std::max(dx, dy);
    for (LONG i = 0; i < steps; ++i) {
        // Adds half a step before dividing, with the sign of the direction because division
        // truncates toward zero. From (0,0) to (4,2) there are 4 steps: x runs 0, 1, 2, 3 and y
        // runs 0, 1, 1, 2.
        const LONG x = a.x + static_cast<LONG>((static_cast<int64_t>(b.x - a.x) * i * 2 + (b.x >= a.x ? steps : -steps)) /
                                               (2 * static_cast<int64_t>(steps)));
        const LONG y = a.y + static_cast<LONG>((static_cast<int64_t>(b.y - a.y) * i * 2 + (b.y >= a.y ? steps : -steps)) /
                                               (2 * static_cast<int64_t>(steps)));
        // Tested pixel by pixel rather than by shortening the line, so a clipped line hits the
        // same pixels as a whole one. Drawing a line again with FM_INVERT can then erase it.
        if (x < clip.xLeft || x >= clip.xRight || y < clip.yBottom || y >= clip.yTop)
            continue;
        BYTE* px = bmp.Row(y) + 3 * static_cast<size_t>(x);
        for (int c = 0; c < 3; ++c)
            px[c] = ps.lMix == FM_INVERT ? static_cast<BYTE>(~px[c]) : 0;
        if (ps.lMix != FM_INVERT) {
            ForgetInversions(bmp, x, y, x + 1, y + 1);
        } else if (bmp.fWindowSurface) {
            // The flags, one byte a pixel, are allocated only when a window's surface is first
            // inverted.
            if (bmp.inverted.empty())
                bmp.inverted.assign(static_cast<size_t>(bmp.cx) * static_cast<size_t>(bmp.cy), 0);
            BYTE& flag = bmp.inverted[static_cast<size_t>(y) * static_cast<size_t>(bmp.cx) + static_cast<size_t>(x)];
            // Inverting a pixel twice restores it, so the flag toggles and the count follows it up
            // or down.
            flag ^= 1;
            bmp.cInverted = flag ? bmp.cInverted + 1 : bmp.cInverted - 1;
        }
    }
}

// Writes one byte value to all three colour bytes, so 0 gives black and 0xFF white. The rectangle
// is clipped here, and an empty one is ignored.
void FillBlock(Bitmap& dst, RECTL r, BYTE value)
{
    r.xLeft = std::max<LONG>(r.xLeft, 0);
    r.yBottom = std::max<LONG>(r.yBottom, 0);
    r.xRight = std::min(r.xRight, dst.cx);
    r.yTop = std::min(r.yTop, dst.cy);
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom)
        return;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        std::memset(dst.Row(y) + 3 * static_cast<size_t>(r.xLeft), value,
                    3 * static_cast<size_t>(r.xRight - r.xLeft));
    ForgetInversions(dst, r.xLeft, r.yBottom, r.xRight, r.yTop);
}

}  // namespace

namespace core {

// Negative sizes become an empty bitmap, and null means that memory ran out. The bitmap is not
// entered in g_bitmaps; GpiCreateBitmap does that for those that need a handle.
std::shared_ptr<Bitmap> MakeBitmap(LONG cx, LONG cy, bool fRoomToGrow)
{
    auto bmp = std::make_shared<Bitmap>();
    bmp->cx = std::max<LONG>(cx, 0);
    bmp->cy = std::max<LONG>(cy, 0);
    bmp->stride = RowBytes24(bmp->cx);
    try {
        // Black: the pages come zero, and stay untouched until drawn on.
        const size_t cb = static_cast<size_t>(bmp->stride) * static_cast<size_t>(bmp->cy);
        // Reserving a quarter more lets ReshapeBitmap enlarge the bitmap later without a new
        // allocation.
        if (fRoomToGrow)
            bmp->bits.reserve(cb + cb / 4);
        bmp->bits.resize(cb);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return bmp;
}

// Reuses the storage for a new size and clears it to black. False leaves the bitmap untouched, and
// the caller needs a new one. No lock is taken here, so the caller must keep other users of the
// bitmap out.
bool ReshapeBitmap(Bitmap& bmp, LONG cx, LONG cy)
{
    cx = std::max<LONG>(cx, 0);
    cy = std::max<LONG>(cy, 0);
    const ULONG stride = RowBytes24(cx);
    const size_t cb = static_cast<size_t>(stride) * static_cast<size_t>(cy);
    // Storage more than twice the size stays unused and resident: a new
    // bitmap lets it go.
    if (cb > bmp.bits.capacity() || cb < bmp.bits.capacity() / 2)
        return false;
    bmp.cx = cx;
    bmp.cy = cy;
    bmp.stride = stride;
    bmp.bits.resize(cb);
    // The storage still holds the old picture, laid out for another stride.
    std::memset(bmp.bits.data(), 0, cb);
    // The flags were indexed by the old width and would mark the wrong pixels.
    bmp.inverted.clear();
    bmp.cInverted = 0;
    return true;
}

// Flips the marked pixels but leaves the flags as they are, so a second call brings the inversions
// back. Nothing may draw on the surface between such a pair, and the caller must see to the
// locking.
void FlipInversions(Bitmap& surface)
{
    if (surface.cInverted == 0)
        return;
    for (LONG y = 0; y < surface.cy; ++y) {
        const BYTE* flags = surface.inverted.data() + static_cast<size_t>(y) * static_cast<size_t>(surface.cx);
        BYTE* row = surface.Row(y);
        for (LONG x = 0; x < surface.cx; ++x)
            if (flags[x])
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = static_cast<BYTE>(~row[3 * x + c]);
    }
}

HPS CreateSurfacePS(HWND hwnd, std::shared_ptr<Bitmap> surface, std::shared_ptr<std::mutex> lock, RECTL rclClip)
{
    auto ps = std::make_shared<PresSpace>();
    // Replaces the private mutex made by default, so drawing here and the window's own use of the
    // surface exclude each other.
    ps->pLock = std::move(lock);
    ps->bitmap = std::move(surface);
    ps->hwnd = hwnd;
    ps->fClip = true;
    ps->rclClip = rclClip;
    std::lock_guard tables(g_tablesLock);
    HPS hps = g_nextHandle++;
    g_pss.emplace(hps, ps);
    return hps;
}

// Ends only presentation spaces made by CreateSurfacePS; a memory one has no hwnd and is refused
// with NULLHANDLE. The clip rectangle is handed back before the entry goes.
HWND DestroySurfacePS(HPS hps, RECTL* prclClip)
{
    std::lock_guard tables(g_tablesLock);
    auto it = g_pss.find(hps);
    if (it == g_pss.end() || it->second->hwnd == NULLHANDLE)
        return NULLHANDLE;
    HWND hwnd = it->second->hwnd;
    if (prclClip)
        *prclClip = it->second->rclClip;
    g_pss.erase(it);
    return hwnd;
}

}  // namespace core

HDC DevOpenDC(HAB, LONG lType, PCSZ, LONG, PVOID, HDC)
{
    if (lType != OD_MEMORY)
        return NULLHANDLE;
    auto dc = std::make_shared<DeviceContext>();
    dc->lType = lType;
    std::lock_guard lock(g_tablesLock);
    HDC hdc = g_nextHandle++;
    g_dcs.emplace(hdc, dc);
    return hdc;
}

// Returns NULLHANDLE on success and the handle itself on failure, which includes an unknown
// handle.
HDC DevCloseDC(HDC hdc)
{
    std::lock_guard lock(g_tablesLock);
    auto it = g_dcs.find(hdc);
    if (it == g_dcs.end() || it->second->hps != NULLHANDLE)
        return hdc;  // still associated with a presentation space
    g_dcs.erase(it);
    return NULLHANDLE;
}

// Links context and presentation space in both directions under one lock, so two threads cannot
// both claim the same context. The size and options are ignored.
HPS GpiCreatePS(HAB, HDC hdc, const SIZEL*, ULONG)
{
    std::lock_guard lock(g_tablesLock);
    auto it = g_dcs.find(hdc);
    if (it == g_dcs.end() || it->second->hps != NULLHANDLE)
        return NULLHANDLE;
    auto ps = std::make_shared<PresSpace>();
    ps->hdc = hdc;
    HPS hps = g_nextHandle++;
    g_pss.emplace(hps, ps);
    it->second->hps = hps;
    return hps;
}

BOOL GpiDestroyPS(HPS hps)
{
    std::lock_guard lock(g_tablesLock);
    auto it = g_pss.find(hps);
    if (it == g_pss.end())
        return FALSE;
    std::shared_ptr<PresSpace> ps = it->second;
    {
        // Waits for an operation still running. One that has already looked up this presentation
        // space but not yet locked it will find no bitmap.
        std::lock_guard psLock(*ps->pLock);
        if (ps->bitmap)
            ps->bitmap->hpsSelected = NULLHANDLE;  // the bitmap survives; its owner deletes it
        ps->bitmap.reset();
        ps->hbm = NULLHANDLE;
    }
    // Frees the context for DevCloseDC or for another GpiCreatePS.
    if (auto dc = g_dcs.find(ps->hdc); dc != g_dcs.end())
        dc->second->hps = NULLHANDLE;
    g_pss.erase(it);
    return TRUE;
}

// Only 24-bit, single-plane bitmaps of positive size are made. Initial bits are ignored, so the
// picture starts black.
HBITMAP GpiCreateBitmap(HPS, const BITMAPINFOHEADER2* pbmpNew, ULONG, const BYTE*, const BITMAPINFO2*)
{
    if (!pbmpNew || pbmpNew->cBitCount != 24 || pbmpNew->cPlanes != 1)
        return NULLHANDLE;
    LONG cx = static_cast<LONG>(pbmpNew->cx), cy = static_cast<LONG>(pbmpNew->cy);
    if (cx <= 0 || cy <= 0)
        return NULLHANDLE;
    // Allocated before the table lock is taken, so other threads do not wait for it.
    auto bmp = core::MakeBitmap(cx, cy);
    if (!bmp)
        return NULLHANDLE;
    std::lock_guard lock(g_tablesLock);
    HBITMAP hbm = g_nextHandle++;
    g_bitmaps.emplace(hbm, bmp);
    return hbm;
}

// Selects a bitmap, or none for NULLHANDLE, and returns the handle selected before. Every refusal
// comes before the first change, so HBM_ERROR leaves the old selection in place.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    std::lock_guard lock(g_tablesLock);
    auto itPs = g_pss.find(hps);
    if (itPs == g_pss.end())
        return static_cast<HBITMAP>(HBM_ERROR);
    std::shared_ptr<Bitmap> bmp;
    if (hbm != NULLHANDLE) {
        auto itBmp = g_bitmaps.find(hbm);
        if (itBmp == g_bitmaps.end())
            return static_cast<HBITMAP>(HBM_ERROR);
        bmp = itBmp->second;
        if (bmp->hpsSelected != NULLHANDLE && bmp->hpsSelected != hps)
            return static_cast<HBITMAP>(HBM_ERROR);  // a bitmap is in one presentation space at a time
    }
    PresSpace& ps = *itPs->second;
    std::lock_guard psLock(*ps.pLock);
    HBITMAP hbmOld = ps.hbm;
    // Release the old bitmap before marking the new one: when the same bitmap is selected again,
    // the other order would leave it marked as free.
    if (ps.bitmap)
        ps.bitmap->hpsSelected = NULLHANDLE;
    ps.bitmap = bmp;
    ps.hbm = hbm;
    if (bmp)
        bmp->hpsSelected = hps;
    return hbmOld;
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    std::lock_guard lock(g_tablesLock);
    auto it = g_bitmaps.find(hbm);
    // A selected bitmap must first be replaced through GpiSetBitmap or released by GpiDestroyPS.
    if (it == g_bitmaps.end() || it->second->hpsSelected != NULLHANDLE)
        return FALSE;
    g_bitmaps.erase(it);
    return TRUE;
}

LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, PBYTE pbBuffer, const BITMAPINFO2* pbmi)
{
    return TransferRows(hps, lScanStart, lScans, pbBuffer, nullptr, pbmi, Direction::ToBuffer);
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, const BYTE* pbBuffer, const BITMAPINFO2* pbmi)
{
    return TransferRows(hps, lScanStart, lScans, nullptr, pbBuffer, pbmi, Direction::ToBitmap);
}

// aptl[0] and aptl[1] bound the target, the second corner exclusive, and aptl[2] is the source's
// corner. Three points copy, four stretch. ROP_ZERO and ROP_ONE only fill, so they need no source.
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptl, LONG lRop, ULONG)
{
    if (!aptl || lCount < 2)
        return GPI_ERROR;
    auto dst = Find(g_pss, hpsTarget);
    if (!dst)
        return GPI_ERROR;
    if (lRop == ROP_ZERO || lRop == ROP_ONE) {
        std::lock_guard lock(*dst->pLock);
        RECTL r{aptl[0].x, aptl[0].y, aptl[1].x, aptl[1].y};
        if (dst->fClip)
            r = RECTL{std::max(r.xLeft, dst->rclClip.xLeft), std::max(r.yBottom, dst->rclClip.yBottom),
                      std::min(r.xRight, dst->rclClip.xRight), std::min(r.yTop, dst->rclClip.yTop)};
        if (dst->bitmap)
            FillBlock(*dst->bitmap, r, lRop == ROP_ONE ? 0xFF : 0);
        return GPI_OK;
    }
    if (lRop != ROP_SRCCOPY || (lCount != 3 && lCount != 4))
        return GPI_ERROR;
    auto src = hpsSource == hpsTarget ? dst : Find(g_pss, hpsSource);
    if (!src)
        return GPI_ERROR;
    std::unique_lock<std::mutex> lockDst(*dst->pLock, std::defer_lock), lockSrc(*src->pLock, std::defer_lock);
    // Presentation spaces on one window share a mutex, which must be locked only once. For two
    // mutexes std::lock avoids a deadlock with a copy running the opposite way.
    if (src->pLock == dst->pLock)
        lockDst.lock();
    else
        std::lock(lockDst, lockSrc);
    if (!dst->bitmap || !src->bitmap)
        return GPI_OK;
    if (lCount == 4) {
        StretchBlock(*dst, *src->bitmap, aptl);
        return GPI_OK;
    }
    Block b{aptl[0].x, aptl[0].y, aptl[2].x, aptl[2].y, aptl[1].x - aptl[0].x, aptl[1].y - aptl[0].y};
    if (dst->fClip)
        ClipToRect(b, dst->rclClip);
    // Has to follow ClipToRect, which can leave a size of zero or less.
    if (ClipBlock(b, *dst->bitmap, *src->bitmap))
        CopyBlock(*dst->bitmap, *src->bitmap, b);
    return GPI_OK;
}

GpiRowCounters NullQueryRowCounters(HPS hps)
{
    auto ps = Find(g_pss, hps);
    if (!ps)
        return {};
    std::lock_guard lock(*ps->pLock);
    return ps->counters;
}

BOOL GpiSetMix(HPS hps, LONG lMixMode)
{
    auto ps = Find(g_pss, hps);
    if (!ps)
        return FALSE;
    std::lock_guard lock(*ps->pLock);
    ps->lMix = lMixMode;
    return TRUE;
}

BOOL GpiMove(HPS hps, const POINTL* pptl)
{
    auto ps = Find(g_pss, hps);
    if (!ps || !pptl)
        return FALSE;
    std::lock_guard lock(*ps->pLock);
    ps->ptlCurrent = *pptl;
    return TRUE;
}

// Draws from the current position through the given points under one lock, so no other thread can
// move the position midway. The position advances even when no bitmap is selected.
LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL* aptl)
{
    auto ps = Find(g_pss, hps);
    if (!ps || !aptl || lCount < 0)
        return GPI_ERROR;
    std::lock_guard lock(*ps->pLock);
    for (LONG i = 0; i < lCount; ++i) {
        if (ps->bitmap)
            DrawLine(*ps, ps->ptlCurrent, aptl[i]);
        ps->ptlCurrent = aptl[i];
    }
    return GPI_OK;
}
