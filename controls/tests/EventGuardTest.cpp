#include "Edit2.h"
#include "EventGuard.h"

#include <QTest>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Reported {
    Reported() { kv::setExceptionReporter([this](std::exception_ptr e) { errors.push_back(e); }); }
    ~Reported() { kv::setExceptionReporter(nullptr); }
    std::string message(std::size_t i) const
    {
        try {
            std::rethrow_exception(errors.at(i));
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::vector<std::exception_ptr> errors;
};

TEST(EventGuard, HandlerExceptionFromTypingIsReportedAndTheFieldGoesOn)
{
    Reported reported;
    TNumEdit ed;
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
    Reported reported;
    TNumEdit ed;
    ed.OnChange = [](QObject*) { throw std::runtime_error("inner"); };
    // Our own code sees the exception, as it would without Qt in between.
    EXPECT_THROW(ed.SetValue(1), std::runtime_error);
    EXPECT_TRUE(reported.errors.empty());
}

TEST(EventGuard, NestedHandlerExceptionEndsTheOuterHandler)
{
    Reported reported;
    TNumEdit outer;
    TNumEdit inner;
    int outerSteps = 0;
    inner.OnChange = [](QObject*) { throw std::runtime_error("inner"); };
    outer.OnChange = [&](QObject*) {
        ++outerSteps;
        inner.SetValue(1);
        ++outerSteps;
    };
    QTest::keyClicks(&outer, "1");
    EXPECT_EQ(outerSteps, 1);
    ASSERT_EQ(reported.errors.size(), 1u);
    EXPECT_EQ(reported.message(0), "inner");
}

} // namespace
