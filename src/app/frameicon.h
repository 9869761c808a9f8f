// The frame icon: the RT_POINTER resource ID_MAINFRAME, an OS/2 bitmap
// array of two colour icons (32x32 in 24 bits, 40x40 in 8 bits).
#pragma once

constexpr unsigned FRAME_ICON_SIZE = 6480;
extern const unsigned char FrameIconData[FRAME_ICON_SIZE];
