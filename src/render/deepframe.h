// The frames of a zoom whose ends lie anywhere, however deep: each frame's
// place computed in MPFR and given as the single picture it is.
#pragma once

#include <string>

#include "options.h"

// Makes the options of frame opt.frame of opt.frames name that frame as a
// single picture names its place: a region of doubles (fCentre false), or
// a centre and a width in decimals (fCentre true) that go through
// ResolveCentre as --centre and --width do. The zoom runs from the start
// (the region, or the centre and width, with fStartDeep when those lie
// below the doubles' resolution; reLeft .. imTop then hold them rounded)
// to the target (--zoom-to's region, or --zoom-to-centre and
// --zoom-to-width) by a constant factor of the width per frame, the centre
// moving in step with the width. A frame whose region of doubles, as
// today's frames compute it, is shallow is that region; the others are
// computed in MPFR, with square pixels whose width is the frame's. Frame 0
// is the start as given and the last frame the target. False, with a
// message, for a target width that no picture can have.
bool ResolveFrame(RenderOptions* pOpt, bool fStartDeep, std::string* pError);
