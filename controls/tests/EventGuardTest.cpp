/*
 * Checks where an exception thrown in a handler ends up: with the reporter when Qt delivered the
 * event, with the caller when our own code made the change. Each test sets up a ReportedErrors
 * before anything can throw, then drives a TNumEdit or the kv functions and reads what was
 * collected.
 */
#include "controls/Edit2.h"
#include "controls/EventGuard.h"

#include <QTest>

#include "testing/QtPrinters.h"
#include "testing/ReportedErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(EventGuard, HandlerExceptionFromTypingIsReportedAndTheFieldGoesOn)
{
    ReportedErrors reported;
    TNumEdit ed;
    // The text is "12" only after the second key, so the handler throws once, and the third key
    // shows that typing goes on.
    ed.OnChange = [&](QObject*) {
        if (ed.text() == "12")
            throw std::runtime_error("zu groß");
    };
    QTest::keyClicks(&ed, "123");
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(reported.message(0), "zu groß");
    EXPECT_EQ(ed.text(), "123");
}

TEST(EventGuard, WriteFromOurCodeRethrowsTheHandlerException)
{
    ReportedErrors reported;
    TNumEdit ed;
    ed.OnChange = [](QObject*) { throw std::runtime_error("inner"); };
    // Our own code sees the exception, as it would without Qt in between.
    EXPECT_THROW(ed.SetValue(1), std::runtime_error);
    EXPECT_TRUE(reported.errors.empty());
}

TEST(EventGuard, NestedHandlerExceptionEndsTheOuterHandler)
{
    ReportedErrors reported;
    TNumEdit outer;
    TNumEdit inner;
    int outerSteps = 0;
    inner.OnChange = [](QObject*) { throw std::runtime_error("inner"); };
    outer.OnChange = [&](QObject*) {
        ++outerSteps;
        // This throws, so the second increment is skipped and outerSteps stays 1. One report, not
        // two, shows that the exception crossed both handlers first.
        inner.SetValue(1);
        ++outerSteps;
    };
    QTest::keyClicks(&outer, "1");
    EXPECT_EQ(outerSteps, 1);
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(reported.message(0), "inner");
}

TEST(EventGuard, CallIntoQtThatThrowsLeavesTheDepthRight)
{
    ReportedErrors reported;
    EXPECT_THROW(kv::callIntoQt([] { throw std::runtime_error("from Qt"); }), std::runtime_error);
    // The next handler is an outermost one again: its exception goes to the reporter at once.
    kv::runHandler([] { throw std::runtime_error("next"); });
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(reported.message(0), "next");
}

TEST(EventGuard, ScopedReporterPutsBackTheOneBefore)
{
    ReportedErrors outer;
    TNumEdit ed;
    ed.OnChange = [&](QObject*) { throw std::runtime_error(ed.text().toStdString()); };
    {
        // Ends with this block, so the second key's error must reach outer. The texts "1" and "12"
        // tell the two reports apart.
        ReportedErrors inner;
        QTest::keyClick(&ed, '1');
        ASSERT_EQ(inner.errors.size(), 1u);
        EXPECT_EQ(inner.message(0), "1");
    }
    QTest::keyClick(&ed, '2');
    ASSERT_EQ(outer.errors.size(), 1u);
    EXPECT_EQ(outer.message(0), "12");
}

} // namespace
