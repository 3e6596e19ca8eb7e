// Lines for a person on standard error: their make-up, and that they stand apart from the
// deferred I/O error.
#include "common/diagnostic.h"

#include <gtest/gtest.h>

#include "common/text_file.h"
#include "platform/files.h"

TEST(Diagnostic, LineNamesProgramTextAndCodeInWords)
{
    DiagnosticLine line("scorer");
    line.add("cannot open the answer file ").add("ans/cost.r3").add(": ").add_code(platform::PATH_NOT_FOUND);
    EXPECT_EQ(std::string(line.m_bytes, line.m_length),
        "scorer: cannot open the answer file ans/cost.r3: path not found (3)");
}

TEST(Diagnostic, OverlongLineKeepsWhatFits)
{
    DiagnosticLine line("Hourvane");
    for (int part = 0; part < 100; ++part)
        line.add("0123456789");
    EXPECT_EQ(line.m_length, DiagnosticLine::ROOM);
}

TEST(Diagnostic, WriteLeavesPendingCodeAlone)
{
    io_error_set(platform::DISK_FULL);
    testing::internal::CaptureStderr();
    diagnostic_write(DiagnosticLine("scorer").add("TASK is not set"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "scorer: TASK is not set\n");
    EXPECT_EQ(io_error_take(), platform::DISK_FULL);
}
