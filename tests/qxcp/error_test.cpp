// Error objects made by QXERR_CreateError and thrown by QXERR_throwError.
#include "params/error_codes.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

using ErrorTest = QxcpTest;

TEST_F(ErrorTest, ThrownErrorCarriesEveryFieldAndOneReference) {
    // A backslash and the surrogate pair 0xD83D 0xDE00 must come back unit for unit, neither
    // escaped nor split.
    const WChar param[] = {'\\', 'A', 0xD83D, 0xDE00, 0};
    QxRef<QXERR::Error> caught = CaughtError(
        [&] { QXERR_throwError("QXPAR", 1042, "paramhelper", 88, WTXT("a message"), param); });
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught->GetId(), 1042);
    EXPECT_STREQ(caught->GetModule(), "QXPAR");
    EXPECT_STREQ(caught->GetFile(), "paramhelper");
    EXPECT_EQ(caught->GetLine(), 88);
    EXPECT_EQ(WString(caught->GetParam()), WString(param));
    EXPECT_EQ(ToUtf8(caught->GetMessage()), "a message");
    // AddRef returns the new count, so 2 means that the holder owned the single reference. The
    // Release below undoes it, and the holder still drops the last one.
    EXPECT_EQ(caught->AddRef(), 2);
    EXPECT_EQ(caught->Release(), 1);
}

TEST_F(ErrorTest, MissingTextsReadAsEmpty) {
    QxRef<QXERR::Error> thrown =
        CaughtError([] { QXERR_throwError(nullptr, 7, nullptr, 0, nullptr, nullptr); });
    ASSERT_TRUE(thrown);
    QxRef<QXERR::Error> made;
    QXERR_CreateError(made.Out(), nullptr, 7, nullptr, 0, nullptr);
    for (QXERR::Error* error : {thrown.Get(), made.Get()}) {
        EXPECT_STREQ(error->GetModule(), "");
        EXPECT_STREQ(error->GetFile(), "");
        // Null is ruled out first, since the next line reads the unit at index 0.
        ASSERT_NE(error->GetParam(), nullptr);
        EXPECT_EQ(error->GetParam()[0], 0);
        ASSERT_NE(error->GetMessage(), nullptr);
        EXPECT_EQ(error->GetMessage()[0], 0);
    }
}

TEST_F(ErrorTest, CreatedErrorCarriesItsFieldsAndOneReference) {
    QXERR::Error* error = nullptr;
    // A plain pointer takes the reference here, so the test must drop it itself, and the 0 from
    // Release proves that nobody else held one.
    QXERR_CreateError(&error, "QXSTD", kErrNullError, "global", 42, WTXT("why"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetId(), kErrNullError);
    EXPECT_STREQ(error->GetModule(), "QXSTD");
    EXPECT_STREQ(error->GetFile(), "global");
    EXPECT_EQ(error->GetLine(), 42);
    EXPECT_EQ(ToUtf8(error->GetMessage()), "why");
    EXPECT_EQ(error->GetParam()[0], 0);
    EXPECT_EQ(error->Release(), 0);
}

TEST_F(ErrorTest, CreateErrorWithoutAnOutRaises1049) {
    // With nowhere to put the new error, the call raises one of its own, whose parameter names the
    // missing argument.
    EXPECT_QXERROR(QXERR_CreateError(nullptr, "QXSTD", 1, "f", 1, nullptr), kErrBadArgument,
                   "error");
}

}  // namespace
