// What the program's icons show, shared by the frame icon and the desktop
// icons so that they look alike: the set around its main cardioid in
// colour, the square from (ICON_RE, ICON_IM) of side ICON_SIDE.
#pragma once

#include "worker/palette.h"
#include "worker/workerstate.h"

constexpr double ICON_RE = -2.1;
constexpr double ICON_IM = -1.35;
constexpr double ICON_SIDE = 2.7;

// The colour settings of the icons' pictures.
inline WorkerState IconColours()
{
    WorkerState ws{};
    ws.maxIter = 60;
    ws.colorMode = 2;
    ws.colorChange = 14;
    MakePalette(32, ws.palette);
    return ws;
}
