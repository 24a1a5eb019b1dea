// Arrays: size, elements, and the errors for bad indices and sizes.
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "params/error_codes.h"
#include "tests/qxcp/qxcp_test.h"

namespace {

using ArrayTest = QxcpTest;

ValueKind KindAt(ParamArray* array, int32_t index) {
    QxRef<ParamValue> value;
    array->GetAt(index, value.Out());
    return value->GetKind();
}

TEST_F(ArrayTest, NewElementsAreEmptyValues) {
    QxRef<ParamArray> array = NewArray(3);
    EXPECT_EQ(array->GetSize(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(KindAt(array.Get(), i), VK_EMPTY) << i;
}

TEST_F(ArrayTest, SetAtStoresAndGrowingKeepsTheElements) {
    QxRef<ParamArray> array = NewArray(2);
    QxRef<StringValue> text = NewString(WTXT("one"));
    array->SetAt(1, text.Get());
    // The temporary lets go of its reference at the end of this statement, so the element lives on
    // only through the reference the array takes.
    array->SetAt(0, NewInt(4).Get());
    array->SetSize(4);
    QxRef<ParamValue> got;
    array->GetAt(1, got.Out());
    // The same object comes back: the array stores the value itself, not a copy, and growing does
    // not replace it.
    EXPECT_EQ(got.Get(), text.Get());
    EXPECT_EQ(KindAt(array.Get(), 0), VK_INT);
    EXPECT_EQ(KindAt(array.Get(), 3), VK_EMPTY);
}

TEST_F(ArrayTest, ShrinkingReleasesTheElementsCutOff) {
    QxRef<ParamArray> array = NewArray(3);
    array->SetAt(0, NewInt(0).Get());
    array->SetAt(2, NewInt(2).Get());
    // Elements 0 and 2 hold integers and element 1 is still empty. Cutting off 1 and 2 lowers the
    // count by one only, as an empty element adds no live object of its own.
    const int64_t before = QXCP_LiveObjects();
    array->SetSize(1);
    EXPECT_EQ(QXCP_LiveObjects(), before - 1);
    array->SetSize(3);
    // The place cut off before comes back empty, without its old integer.
    EXPECT_EQ(KindAt(array.Get(), 2), VK_EMPTY);
    EXPECT_EQ(KindAt(array.Get(), 0), VK_INT);
    array->SetSize(0);
    EXPECT_EQ(array->GetSize(), 0);
    EXPECT_EQ(QXCP_LiveObjects(), before - 2);
}

TEST_F(ArrayTest, IndicesOutsideTheArrayRaise1048WithTheIndex) {
    QxRef<ParamArray> array = NewArray(2);
    QxRef<IntValue> element = NewInt(1);
    // The nearest misses on both sides, -1 and the size itself, and the extremes of the type.
    const int32_t badIndices[] = {-1, 2, 3, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max()};
    for (const int32_t index : badIndices) {
        SCOPED_TRACE(index);
        const std::string decimal = std::to_string(index);
        // Starts as a non-null pointer so that the check below shows a failed GetAt clearing it.
        // It is only borrowed from element and needs no release.
        ParamValue* out = element.Get();
        EXPECT_QXERROR(array->GetAt(index, &out), kErrBadIndex, decimal);
        EXPECT_EQ(out, nullptr);
        EXPECT_QXERROR(array->SetAt(index, element.Get()), kErrBadIndex, decimal);
    }
    // AddRef answers the new count: the reference held by element and this one make 2. The Release
    // below takes it back.
    EXPECT_EQ(element->AddRef(), 2);  // no failed SetAt kept a reference
    element->Release();

    QxRef<ParamArray> empty = NewArray(0);
    ParamValue* out = nullptr;
    EXPECT_QXERROR(empty->GetAt(0, &out), kErrBadIndex, "0");
}

TEST_F(ArrayTest, BadSizesAndNullArgumentsRaise1049) {
    QxRef<ParamArray> array = NewArray(2);
    EXPECT_QXERROR(array->SetSize(-1), kErrBadArgument, "-1");
    EXPECT_QXERROR(array->SetSize(std::numeric_limits<int32_t>::min()), kErrBadArgument,
                   "-2147483648");
    EXPECT_EQ(array->GetSize(), 2);
    // Index 0 is valid, so the null pointer is all that is wrong, and the error carries the
    // parameter's name instead of a number.
    EXPECT_QXERROR(array->SetAt(0, nullptr), kErrBadArgument, "value");
    EXPECT_QXERROR(array->GetAt(0, nullptr), kErrBadArgument, "value");
}

// In a 32-bit process no vector can hold 2^31 pointers: the array reports
// memory exhaustion and stays as it was.
TEST_F(ArrayTest, ASizeBeyondTheAddressSpaceIsMemoryExhaustion) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "only a 32-bit process cannot address the size";
    QxRef<ParamArray> array = NewArray(2);
    // 2147483647 pointers of 4 bytes need about 8 GiB, twice what 32-bit addresses can reach.
    EXPECT_THROW(array->SetSize(std::numeric_limits<int32_t>::max()), std::bad_alloc);
    EXPECT_EQ(array->GetSize(), 2);
}

}  // namespace
