// A small complete host of the KORVEL plug-in: it builds a settings tree with
// the parameter library, loads the plug-in, asks every request and setting,
// handles an error object, hands over new settings, destroys the instance,
// and checks that no library object is left.
//
// Build it with find_package(KORVEL) (CMakeLists.txt beside this file); it
// prints its answers on standard output and the library's failure log on
// standard error, and exits 0 when all went as a host expects.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

#include "module/korvel_plugin.h"
#include "params/error_codes.h"
#include "params/qxcp.h"
#include "params/qxref.h"
#include "qxcp/qxcp_host.h"

namespace {

// The texts of this example are ASCII; a real host converts UTF-16 to what
// it prints.
std::string Ascii(const WChar* text) {
    std::string out;
    for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// --- Building a settings tree -------------------------------------------
// Every object comes from the library's factory with one reference, which a
// QxRef drops at the end of its scope. AddValue takes a reference of its
// own, so the tree keeps what was added.
class Tree {
  public:
    Tree() { QXPAR_CreateValuesFactory(factory_.Out()); }

    QxRef<ParamNode> NewNode() {
        QxRef<ParamNode> node;
        factory_->CreateNode(node.Out());
        return node;
    }
    // A node member: the NodeValue holds a new empty node, which GetValue()
    // lends (no reference) for filling in.
    ParamNode* AddNode(ParamNode* parent, const WChar* name) {
        QxRef<NodeValue> value;
        factory_->CreateNodeValue(value.Out());
        parent->AddValue(name, value.Get());
        return value->GetValue();
    }
    void AddString(ParamNode* parent, const WChar* name, const WChar* text) {
        QxRef<StringValue> value;
        factory_->CreateStringValue(value.Out());
        value->SetValue(text);
        parent->AddValue(name, value.Get());
    }
    void AddInt(ParamNode* parent, const WChar* name, int32_t number) {
        QxRef<IntValue> value;
        factory_->CreateIntValue(value.Out());
        value->SetValue(number);
        parent->AddValue(name, value.Get());
    }
    void AddBool(ParamNode* parent, const WChar* name, bool flag) {
        QxRef<BoolValue> value;
        factory_->CreateBoolValue(value.Out());
        value->SetValue(flag);
        parent->AddValue(name, value.Get());
    }

  private:
    QxRef<QXPAR::ValuesFactory> factory_;
};

// The settings: one filter section with its mask lists, and a few settings
// of the kinds the callbacks read.
QxRef<ParamNode> MakeSettings(Tree& tree, const WChar* includeMask) {
    QxRef<ParamNode> settings = tree.NewNode();
    tree.AddString(settings.Get(), WTXT("ProductName"), WTXT("Example mail scanner"));
    tree.AddBool(settings.Get(), WTXT("UseAVFilter"), true);
    ParamNode* filters = tree.AddNode(settings.Get(), WTXT("FILTER_LIST"));
    ParamNode* avFilter = tree.AddNode(filters, WTXT("AV_FILTER"));
    tree.AddInt(avFilter, WTXT("MaxArchiveDepth"), 5);
    tree.AddBool(avFilter, WTXT("ScanArchives"), false);
    ParamNode* include = tree.AddNode(avFilter, WTXT("QXMT_SE_INCLUDE_LIST"));
    tree.AddString(include, WTXT("1"), includeMask);
    tree.AddString(include, WTXT("2"), WTXT("*.js"));
    ParamNode* exclude = tree.AddNode(avFilter, WTXT("QXMT_SE_EXCLUDE_LIST"));
    tree.AddString(exclude, WTXT("1"), WTXT("~*"));
    return settings;
}

// --- Loading the plug-in ------------------------------------------------
struct Plugin {
#ifdef _WIN32
    HMODULE library = LoadLibraryW(L"" KORVEL_PLUGIN_PATH);
    void* Find(const char* name) {
        return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
    }
    ~Plugin() {
        if (library) FreeLibrary(library);
    }
#else
    void* library = dlopen(KORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    void* Find(const char* name) {
        return library ? dlsym(library, name) : nullptr;
    }
    ~Plugin() {
        if (library) dlclose(library);
    }
#endif
    template <class Fn>
    Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(Find(name));
    }
};

// --- Reading an answer --------------------------------------------------
// The answer lands in the output node as the member named like the request.
// GetValue hands the member out with one reference; TryGetValue answers
// false when there is none.
std::string Answer(ParamNode* output, const WChar* name) {
    QxRef<ParamValue> value;
    if (!output->TryGetValue(name, value.Out())) return "(nothing written)";
    switch (value->GetKind()) {
        case VK_STRING:
            return "\"" + Ascii(static_cast<StringValue*>(value.Get())->GetValue()) + "\"";
        case VK_BOOL:
            return static_cast<BoolValue*>(value.Get())->GetValue() ? "true" : "false";
        default:
            return "(kind " + std::to_string(value->GetKind()) + ")";
    }
}

// One request over a fresh output node, as a host asks it.
void Ask(Tree& tree, const CallbackTable& table, ParamNode* input, const WChar* name) {
    QxRef<ParamNode> output = tree.NewNode();
    const int32_t result = table.computeValue(table.context, input, 0, name, output.Get());
    std::printf("%s: returned %d, wrote %s\n", Ascii(name).c_str(), result,
                Answer(output.Get(), name).c_str());
}

// "TempFileName" makes an empty file and leaves it: the host owns it now.
bool TempFileIsNewAndEmpty(Tree& tree, const CallbackTable& table, ParamNode* input) {
    QxRef<ParamNode> output = tree.NewNode();
    table.computeValue(table.context, input, 0, WTXT("TempFileName"), output.Get());
    QxRef<ParamValue> value;
    output->GetValue(WTXT("TempFileName"), value.Out());
    const std::filesystem::path path(static_cast<StringValue*>(value.Get())->GetValue());
    std::error_code failed;
    const bool empty = std::filesystem::file_size(path, failed) == 0 && !failed;
    std::filesystem::remove(path, failed);
    return empty;
}

// --- Error objects ------------------------------------------------------
// A failure leaves the plug-in as a thrown QXERR::Error* carrying one
// reference, which the catcher releases.
void Report(QXERR::Error* error) {
    // GetFile and GetLine tell where in the library or plug-in it was made.
    std::printf("error object: module=%s code=%d%s param=%s\n", error->GetModule(), error->GetId(),
                error->GetId() == kErrNamePresent ? " (name already present)" : "",
                Ascii(error->GetParam()).c_str());
    error->Release();
}

int Run() {
    // The failure log goes nowhere until the host directs it.
    QXCP_LogToStderr();

    Plugin plugin;
    auto create = plugin.Entry<KorvelCreateFn>(KORVEL_ENTRY_CREATE);
    auto update = plugin.Entry<KorvelUpdateSettingsFn>(KORVEL_ENTRY_UPDATE_SETTINGS);
    auto filterQuery = plugin.Entry<KorvelFilterQueryFn>(KORVEL_ENTRY_FILTER_QUERY);
    auto flagAnswer = plugin.Entry<KorvelFlagAnswerFn>(KORVEL_ENTRY_FLAG_ANSWER);
    auto noOp5 = plugin.Entry<KorvelNoOpFn>(KORVEL_ENTRY_NO_OP_5);
    auto constantAnswer = plugin.Entry<KorvelConstantAnswerFn>(KORVEL_ENTRY_CONSTANT_ANSWER);
    auto noOp7 = plugin.Entry<KorvelNoOpFn>(KORVEL_ENTRY_NO_OP_7);
    auto destroy = plugin.Entry<KorvelDestroyFn>(KORVEL_ENTRY_DESTROY);
    if (!create || !update || !filterQuery || !flagAnswer || !noOp5 || !constantAnswer || !noOp7 ||
        !destroy) {
        std::printf("cannot load the plug-in %s\n", KORVEL_PLUGIN_PATH);
        return 1;
    }

    Tree tree;
    QxRef<ParamNode> settings = MakeSettings(tree, WTXT("*.exe"));

    // Create: the first word at the handle is the settings node, which stays
    // the host's and must outlive the instance.
    ParamNode* handle = settings.Get();
    CallbackTable table{};
    void* instance = nullptr;
    create(&handle, &table, &instance);

    QxRef<ParamNode> input = tree.NewNode();
    tree.AddString(input.Get(), WTXT("FileName"), WTXT("Setup.EXE"));
    Ask(tree, table, input.Get(), WTXT("SFDBMaskList"));
    Ask(tree, table, input.Get(), WTXT("CheckIncludeMask"));
    Ask(tree, table, input.Get(), WTXT("CheckExcludeMask"));
    std::printf("TempFileName: %s\n", TempFileIsNewAndEmpty(tree, table, input.Get())
                                          ? "a new empty file"
                                          : "no new empty file");

    WString product = WTXT("unset");
    table.getStringSetting(table.context, WTXT("ROOT\\ProductName"), WTXT("none"), &product);
    const int32_t depth = table.getIntSetting(table.context, WTXT("AV_FILTER\\MaxArchiveDepth"), 1);
    const bool archives =
        table.getBoolSetting(table.context, WTXT("AV_FILTER\\ScanArchives"), true);
    const int32_t absent = table.getIntSetting(table.context, WTXT("AV_FILTER\\NoSuchKey"), 42);
    std::printf("settings: ProductName=%s MaxArchiveDepth=%d ScanArchives=%d NoSuchKey=%d\n",
                Ascii(product.c_str()).c_str(), depth, archives, absent);
    uint8_t enabled = 0;
    filterQuery(instance, nullptr, WTXT("AV_FILTER"), nullptr, &enabled);
    std::printf("filter AV_FILTER: %d\n", enabled);

    // The four fixed answers read none of their other arguments.
    uint8_t flag = 7;
    int32_t answer = 0;
    const int32_t flagStatus = flagAnswer(nullptr, nullptr, nullptr, nullptr, &flag);
    const int32_t constantStatus = constantAnswer(nullptr, nullptr, nullptr, &answer);
    const int32_t noOpStatus[] = {noOp5(), noOp7()};
    std::printf("fixed answers: flag 7 became %d, constant %d; returned %d %d %d %d\n", flag,
                answer, flagStatus, constantStatus, noOpStatus[0], noOpStatus[1]);

    // An output node that already holds the answer's member: the check
    // cannot add it a second time, and the library's error leaves the call.
    QxRef<ParamNode> reused = tree.NewNode();
    table.computeValue(table.context, input.Get(), 0, WTXT("CheckIncludeMask"), reused.Get());
    try {
        table.computeValue(table.context, input.Get(), 0, WTXT("CheckIncludeMask"), reused.Get());
        std::printf("no error object\n");
    } catch (QXERR::Error* error) {
        Report(error);
    }

    // Update: only a new tree with a nonzero QXMT_SE_TIME_LIMIT replaces the
    // settings; the plug-in prints two lines while it does.
    QxRef<ParamNode> newSettings = MakeSettings(tree, WTXT("*.pdf"));
    tree.AddInt(newSettings.Get(), WTXT("QXMT_SE_TIME_LIMIT"), 30);
    std::fflush(stdout);
    update(instance, nullptr, newSettings.Get());
    std::fflush(stdout);
    Ask(tree, table, input.Get(), WTXT("CheckIncludeMask"));

    destroy(instance);
    return 0;
}

}  // namespace

int main() {
    const int status = Run();
    // Every reference taken has been dropped: nothing of the library is left.
    const int64_t left = QXCP_LiveObjects();
    std::printf("library objects left: %lld\n", static_cast<long long>(left));
    return status == 0 && left == 0 ? 0 : 1;
}
