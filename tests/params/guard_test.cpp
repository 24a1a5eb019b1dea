// The guarded block: what each kind of exception turns into, what it leaves
// in the log, and what passes through untouched.
#include "params/guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "params/error_codes.h"
#include "tests/support/library_test.h"

namespace {

// Runs bodies that throw inside RunGuarded and RunReported and checks the answer, the log lines
// and what stays alive afterwards. Run is the shared path for guarded bodies that throw: it holds
// the returned error, takes the log and copies both into a Caught, so the tests compare plain
// values. kSite is the place of the guard, kept apart from the place a body names when it throws.
// RaiseHeld is checked as the second half of a guarded call, which throws the held error again.
const GuardSite kSite{"QXPAR", "paramhelper", 88};

struct Caught {
    std::string log;     // the one report written
    int32_t code;        // the held error's code
    std::string module;  // the held error's module
    int32_t line;        // the held error's line
};

class GuardTest : public LibraryTest {
  protected:
    template <class Body>
    Caught Run(Body&& body) {
        QxRef<QXERR::Error> held = RunGuarded(kSite, body);
        EXPECT_TRUE(held);
        const auto log = TakeLog();
        EXPECT_EQ(log.size(), 1u);
        // The expectations above do not stop the function, so this return keeps log[0] and held
        // from being read when either is empty.
        if (!held || log.empty()) return {};
        return {log[0], held->GetId(), held->GetModule(), held->GetLine()};
    }
};

TEST_F(GuardTest, NormalEndHoldsNothingAndLogsNothing) {
    int runs = 0;
    EXPECT_FALSE(RunGuarded(kSite, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(TakeLog().empty());
}

// The two places must not be mixed up: line=88 comes from kSite, error.line=90 from the throw, and
// the held error keeps its own 90.
TEST_F(GuardTest, LibraryErrorIsReportedAtLevel5AndHeldAsItself) {
    const Caught caught = Run([] {
        QXERR_throwError("QXPAR", kErrWrongKind, "paramhelper", 90, nullptr, WTXT("\\Key"));
    });
    EXPECT_EQ(caught.log,
              "level=5 module=QXPAR file=paramhelper line=88 error=1042 error.module=QXPAR "
              "error.file=paramhelper error.line=90 param=\\Key");
    EXPECT_EQ(caught.code, kErrWrongKind);
    EXPECT_EQ(caught.line, 90);
}

TEST_F(GuardTest, ReplacementErrorsForNullErrorsAndStandardExceptions) {
    struct Case {
        const char* name;
        void (*throwIt)();
        const char* log;
        int32_t code;
    } cases[] = {
        {"null error", [] { throw static_cast<QXERR::Error*>(nullptr); },
         "level=5 module=QXPAR file=paramhelper line=88", kErrNullError},
        {"memory", [] { throw std::bad_alloc(); }, "level=5 module=QXPAR file=paramhelper line=88",
         kErrException},
        {"other", [] { throw std::runtime_error("x"); },
         "level=1 module=QXPAR file=paramhelper line=88", kErrException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Caught caught = Run(c.throwIt);
        EXPECT_EQ(caught.log, c.log);
        EXPECT_EQ(caught.code, c.code);
        // A replacement error carries module QXSTD but the line of the guard, 88, since the
        // exception itself had no place to give.
        EXPECT_EQ(caught.module, "QXSTD");
        EXPECT_EQ(caught.line, 88);
    }
}

TEST_F(GuardTest, OtherExceptionsPassThroughUnreported) {
    EXPECT_THROW(RunGuarded(kSite, [] { throw 7; }), int);
    EXPECT_THROW(RunReported(kSite, [] { throw 7; }), int);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GuardTest, RaiseHeldThrowsTheSamePointerWithItsOwnReference) {
    QxRef<QXERR::Error> held = RunGuarded(kSite, [] { throw std::runtime_error("x"); });
    // Drops the report of the guarded call, which this test does not look at.
    TakeLog();
    QXERR::Error* raised = nullptr;
    try {
        RaiseHeld(held);
    } catch (QXERR::Error* error) {
        raised = error;
    }
    // Stops the test before Release when the pointer is not the held one, for instance still null.
    ASSERT_EQ(raised, held.Get());
    raised->Release();  // the catcher's reference; the holder keeps its own
    EXPECT_EQ(held->GetId(), kErrException);
    EXPECT_NO_THROW(RaiseHeld(QxRef<QXERR::Error>()));
}

TEST_F(GuardTest, ShortFormReportsAndMakesNoError) {
    struct Case {
        const char* name;
        void (*throwIt)();
        const char* log;
    } cases[] = {
        {"library error",
         [] { QXERR_throwError("QXPAR", kErrBadPath, "paramhelper", 330, nullptr, WTXT("K")); },
         "level=5 module=QXSTD file=Korvel line=344 error=1041 error.module=QXPAR "
         "error.file=paramhelper error.line=330 param=K"},
        {"memory", [] { throw std::bad_alloc(); }, "level=1 module=QXSTD file=Korvel line=344"},
        {"other", [] { throw std::logic_error("x"); }, "level=1 module=QXSTD file=Korvel line=344"},
    };
    // Counted before the first throw, so a library error that RunReported caught but did not
    // release would show as one object too many.
    const int64_t live = QXCP_LiveObjects();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RunReported(GuardSite{"QXSTD", "Korvel", 344}, c.throwIt));
        EXPECT_EQ(TakeLog(), std::vector<std::string>{c.log});
        EXPECT_EQ(QXCP_LiveObjects(), live);
    }
    EXPECT_TRUE(RunReported(GuardSite{"QXSTD", "Korvel", 344}, [] {}));
}

}  // namespace
