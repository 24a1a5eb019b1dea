// Path resolution, getters, setters, subtree creation and enumeration of
// ParamHelper on a small tree, driven by a script of operations read from the
// input. Never a crash; a value stored by a setter reads back unchanged at
// the same path; and after each input every library object made for it is
// gone again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "params/wide.h"
#include "qxcp/qxcp_host.h"
#include "tests/support/tree_builder.h"

namespace {

// These three bounds cap the work of one input: the operations of a script, the components of a
// path built from words, and the code units of a raw text.
constexpr int kMaxOperations = 64;
constexpr int kMaxComponents = 12;
constexpr size_t kMaxRawUnits = 48;

[[noreturn]] void Fail(const char* what) {
    ReportFinding("param_paths", what);
}

// Names the base tree uses, and some that read as array indices, so that
// generated paths reach real members often.
const WChar* const kWords[] = {
    WTXT(""),  WTXT("N"),  WTXT("Inner"), WTXT("Arr"),         WTXT("Top"), WTXT("S"),
    WTXT("E"), WTXT("L"),  WTXT("K"),     WTXT("Deep"),        WTXT("0"),   WTXT("1"),
    WTXT("3"), WTXT("-1"), WTXT(" 2x"),   WTXT("99999999999"), WTXT("new"), WTXT("x"),
};

// The length is drawn first and the units after it, so the text comes out shorter than drawn when
// the input runs dry. Units are not filtered: zero units, backslashes and lone surrogates can all
// occur, unlike in DecodeUnits.
WString RawText(FuzzedDataProvider& in) {
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, kMaxRawUnits);
    WString text;
    for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        text += static_cast<WChar>(in.ConsumeIntegral<uint16_t>());
    }
    return text;
}

// Either raw code units or words joined by one or two backslashes.
WString MakePath(FuzzedDataProvider& in) {
    // About one path in eight is raw. An exhausted provider answers the low end of a range, so
    // without bytes this branch is taken and gives an empty path.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) return RawText(in);
    const int components = in.ConsumeIntegralInRange<int>(0, kMaxComponents);
    WString path;
    for (int i = 0; i < components; ++i) {
        // The bool is drawn for the first component only, so the words N and Inner can give
        // N\Inner or \N\Inner. A doubled backslash, like the empty word, makes an empty component.
        if (i > 0 || in.ConsumeBool()) {
            path += WTXT('\\');
            if (in.ConsumeIntegralInRange<int>(0, 7) == 0) path += WTXT('\\');
        }
        // The range includes both ends, hence the minus one: 18 words give the indices 0 to 17.
        path += kWords[in.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
    }
    return path;
}

WString Word(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) return RawText(in);
    return kWords[in.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
}

// Top=1, S="text", E=empty, L=int64 5, K=kind5 6, Arr=[10, "a", {}],
// N{Inner{Leaf=3}, Arr=[]}, Deep{N{N{N{}}}}; built through the library.
class BaseTree : private TreeBuilder {
  public:
    // The tree keeps its root in root_, and root() only lends the pointer, so a BaseTree must
    // outlive whatever works on that pointer.
    BaseTree() : root_(NewNode()) {
        ParamNode* root = root_.Get();
        AddInt(root, WTXT("Top"), 1);
        QxRef<StringValue> text;
        Factory()->CreateStringValue(text.Out());
        text->SetValue(WTXT("text"));
        root->AddValue(WTXT("S"), text.Get());
        AddEmpty(root, WTXT("E"));
        AddInt64(root, WTXT("L"), 5);
        AddKind5(root, WTXT("K"), 6);

        QxRef<ParamArray> array;
        Factory()->CreateArrayValue(array.Out());
        array->SetSize(3);
        QxRef<IntValue> element;
        Factory()->CreateIntValue(element.Out());
        element->SetValue(10);
        array->SetAt(0, element.Get());
        // This is the same StringValue object that was added as member S, not a second one with
        // equal text.
        array->SetAt(1, text.Get());
        QxRef<NodeValue> inArray;
        Factory()->CreateNodeValue(inArray.Out());
        array->SetAt(2, inArray.Get());
        root->AddValue(WTXT("Arr"), array.Get());

        ParamNode* n = AddNode(root, WTXT("N"));
        AddInt(AddNode(n, WTXT("Inner")), WTXT("Leaf"), 3);
        QxRef<ParamArray> none;
        Factory()->CreateArrayValue(none.Out());
        n->AddValue(WTXT("Arr"), none.Get());
        // The innermost call runs first, each AddNode answering the parent for the next, which
        // gives Deep\N\N\N.
        AddNode(AddNode(AddNode(AddNode(root, WTXT("Deep")), WTXT("N")), WTXT("N")), WTXT("N"));
    }
    ParamNode* root() const { return root_.Get(); }

  private:
    QxRef<ParamNode> root_;
};

// Carries the mask given to EnumerateValues through its untyped context pointer, so that the
// callback can check against it.
struct EnumerationCheck {
    int32_t kindMask;
};

// The context must point to an EnumerationCheck. The value is only looked at during the call and
// no reference to it is kept.
void CheckEnumerated(void* context, WString& /*name*/, ParamValue* value) {
    auto* check = static_cast<EnumerationCheck*>(context);
    if (value == nullptr) Fail("enumeration lent a null value");
    // Only the four kinds with a mask bit are ever selected, and no kind by
    // an empty mask.
    const ValueKind kind = value->GetKind();
    if (kind != VK_NODE && kind != VK_INT && kind != VK_STRING && kind != VK_BOOL)
        Fail("enumeration visited a kind that has no mask bit");
    if (check->kindMask == 0) Fail("enumeration visited a value with an empty kind mask");
}

// Runs one setter; when it stores, the getter at the same path must answer
// the stored content rather than its (different) default.
template <class Content, class Set, class Get>
void SetAndReadBack(ParamHelper& helper, const WString& path, Content content, Content other,
                    bool replace, Set set, Get get) {
    // Only the setter stands in the try: a refusal is a valid outcome and ends the check, as there
    // is then no stored value to compare.
    try {
        (helper.*set)(path, content, replace);
    } catch (QXERR::Error* error) {
        // Errors are thrown as pointers to library objects. The QxRef lets go of this one on
        // return, or RunReleasingAll would count it as left alive.
        QxRef<QXERR::Error> dropped(error);
        return;
    }
    if ((helper.*get)(path, other) != content) Fail("a stored value did not read back");
}

// The path and the replace flag are drawn before the operation, even for operations that ignore
// the flag. Changing the order or number of draws changes what saved corpus inputs mean.
void RunOperation(FuzzedDataProvider& in, ParamHelper& helper) {
    const WString path = MakePath(in);
    const bool replace = in.ConsumeBool();
    // The upper bound must match the last case, or a new operation is never chosen.
    switch (in.ConsumeIntegralInRange<int>(0, 17)) {
        case 0: {
            QxRef<ParamValue> value;
            // A path that cannot be resolved may raise an error, which RunScript catches;
            // returning normally without a value is the finding.
            helper.GetValueAtPath(path, value.Out());
            if (!value) Fail("GetValueAtPath answered no value");
            break;
        }
        case 1: {
            ParamNode* node = nullptr;
            ParamArray* array = nullptr;
            const bool isNode = helper.GetContainer(path, &node, &array);
            // Exactly one pointer may be set, and the answer tells which: the node for true, the
            // array for false.
            if (isNode ? (node == nullptr || array != nullptr)
                       : (array == nullptr || node != nullptr)) {
                Fail("GetContainer answered an inconsistent container");
            }
            break;
        }
        // The answers of cases 2 to 6 are dropped; these calls look for crashes and objects left
        // alive.
        case 2:
            helper.WalkPath(path);
            break;
        case 3:
            helper.GetIntValue(path, 0);
            break;
        case 4:
            helper.GetStringValue(path, WTXT("default"));
            break;
        case 5:
            helper.GetBoolValue(path, false);
            break;
        case 6:
            helper.GetNodeValue(path, nullptr);
            break;
        case 7: {
            const int32_t content = in.ConsumeIntegral<int32_t>();
            // Flipping the lowest bit gives a default that differs from every content, 6 to 7 and
            // 7 to 6, without overflow at the limits. A getter falling back to its default is thus
            // noticed.
            SetAndReadBack(helper, path, content, content ^ 1, replace, &ParamHelper::SetIntValue,
                           &ParamHelper::GetIntValue);
            break;
        }
        case 8: {
            const bool content = in.ConsumeBool();
            SetAndReadBack(helper, path, content, !content, replace, &ParamHelper::SetBoolValue,
                           &ParamHelper::GetBoolValue);
            break;
        }
        case 9: {
            const int64_t content = in.ConsumeIntegral<int64_t>();
            SetAndReadBack(helper, path, content, content ^ 1, replace, &ParamHelper::SetInt64Value,
                           &ParamHelper::GetInt64Value);
            break;
        }
        case 10: {
            const uint32_t content = in.ConsumeIntegral<uint32_t>();
            SetAndReadBack(helper, path, content, content ^ 1, replace, &ParamHelper::SetKind5Value,
                           &ParamHelper::GetKind5Value);
            break;
        }
        case 11: {
            // The stored text ends at its first zero code unit.
            const WString text = RawText(in);
            // Building from c_str() makes the same cut: the units a, zero, b become a. The added
            // tilde keeps the default different even from an empty text.
            const WString stored(text.c_str());
            SetAndReadBack(helper, path, stored, stored + WTXT("~"), replace,
                           &ParamHelper::SetStringValue, &ParamHelper::GetStringValue);
            break;
        }
        case 12:
            helper.AddNodeValue(path, Word(in));
            break;
        case 13:
            // Negative sizes and zero are drawn on purpose, next to small valid ones.
            helper.AddArrayValue(path, Word(in), in.ConsumeIntegralInRange<int32_t>(-2, 8));
            break;
        case 14:
            helper.GetArraySize(path);
            break;
        case 15: {
            // 0 to 15 covers every combination of the four low bits; with 0 the callback must not
            // run at all.
            EnumerationCheck check{in.ConsumeIntegralInRange<int32_t>(0, 15)};
            helper.EnumerateValues(path, check.kindMask, &check, CheckEnumerated);
            break;
        }
        case 16:
            helper.GetInt64Value(path, 0);
            helper.GetKind5Value(path, 0);
            break;
        case 17:
            // Rarely: an emptied tree is a tree too.
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0) helper.Clear();
            break;
    }
}

void RunScript(FuzzedDataProvider& in) {
    // Declared before the helper, so that it is destroyed after it.
    const BaseTree tree;
    ParamHelper helper(tree.root());
    // All operations share one tree, so later ones meet what earlier ones stored. Without the
    // check for remaining bytes, a spent input would go on repeating case 0 on an empty path.
    for (int i = 0; i < kMaxOperations && in.remaining_bytes() > 0; ++i) {
        try {
            // A library error ends just this operation and the script goes on. Exceptions of other
            // types are not caught, so they end the run as a crash.
            RunOperation(in, helper);
        } catch (QXERR::Error* error) {
            if (error == nullptr) Fail("a null error was raised");
            QxRef<QXERR::Error> dropped(error);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QXCP_LogToNowhere();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The tree and the helper live inside RunScript and are gone when the lambda returns, before
    // the live objects are counted again.
    RunReleasingAll("param_paths", [&] { RunScript(in); });
    return 0;
}
