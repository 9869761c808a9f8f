// The Qt driver on Qt's offscreen platform, started once per test program,
// with the calling thread's anchor block and queue.
#pragma once

#include <cstdlib>
#include <string>
#include <gtest/gtest.h>

#include "platform/host/qt/qt_driver.h"
#include "platform/pm.h"

inline HAB StartQtOffscreen()
{
    static HAB s_hab = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_qtdriver";
        static char* argv[] = {name, nullptr};
        std::string error;
        EXPECT_TRUE(QtDriverStart(&argc, argv, &error)) << error;
        const HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        return hab;
    }();
    return s_hab;
}
