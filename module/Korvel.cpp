// The plug-in's eight entry points and the four callbacks it hands to the
// host: three that read settings and one that computes values on request.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "masks/masklist.h"
#include "module/global.h"
#include "module/korvel_plugin.h"
#include "params/error_codes.h"
#include "params/guard.h"
#include "params/paramhelper.h"
#include "params/qxcp.h"
#include "platform/tempfile.h"
#include "platform/wide_runtime.h"

#ifdef _WIN32
// Included last so that its macros (GetMessage and the like) cannot rename
// the library's interface declarations above.
#include <windows.h>
#endif

// On Windows the .def file names the exports and their ordinals; elsewhere
// the entry points are the only symbols of default visibility.
#ifdef _WIN32
#define KORVEL_EXPORT extern "C"
#else
#define KORVEL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr char kSourceFile[] = "Korvel";
// The module of the plug-in's own errors, apart from the parameter library's.
constexpr char kPluginModule[] = "KORVEL";

// The places that report or raise in this file, with lines fixed so that
// they name the same place in every build.
constexpr GuardSite kNoSettingsSite{kPluginModule, kSourceFile, 133};
constexpr GuardSite kNoSettingsReportSite{"QXSTD", kSourceFile, 133};
constexpr GuardSite kNoTempDirectorySite{kPluginModule, kSourceFile, 154};
constexpr GuardSite kNoTempFileNameSite{kPluginModule, kSourceFile, 159};

// A settings callback: its name, its guarded block, and where the error for
// a name it cannot split is raised (an error of the parameter helper's module).
struct SettingCallback {
    const WChar* name;
    GuardSite block;
    GuardSite badName;
};
constexpr SettingCallback kGetStringSetting{
    WTXT("GetStringSetting"), {"QXSTD", kSourceFile, 304}, {"QXPAR", kSourceFile, 304}};
constexpr SettingCallback kGetIntSetting{
    WTXT("GetIntSetting"), {"QXSTD", kSourceFile, 344}, {"QXPAR", kSourceFile, 344}};
constexpr SettingCallback kGetBoolSetting{
    WTXT("GetBoolSetting"), {"QXSTD", kSourceFile, 384}, {"QXPAR", kSourceFile, 384}};

const WChar kSfdbMaskList[] = WTXT("SFDBMaskList");
const WChar kTempFileName[] = WTXT("TempFileName");
const WChar kCheckIncludeMask[] = WTXT("CheckIncludeMask");
const WChar kCheckExcludeMask[] = WTXT("CheckExcludeMask");

PluginInstance& InstanceOf(void* instance) {
    return *static_cast<PluginInstance*>(instance);
}

// An instance whose settings helper could not be allocated at creation has
// no settings access. Every call on it but destroy reports that once, at
// level 5 with error 1184 whose parameter names the call (for a computed
// request, the requested name), and answers as follows: the settings
// callbacks as an empty tree would (a top-level setting the host's default,
// a filter setting absent), the filter query "on", update settings nothing;
// the mask requests raise the reported error instead of answering as if
// the lists were empty, and the other requests are served as usual.
// Answers the reported error, held.
QxRef<QXERR::Error> ReportNoSettings(const WChar* call) {
    return RunGuarded(kNoSettingsReportSite,
                      [&] { RaiseError(kNoSettingsSite, kErrNoSettings, call); });
}

// A member at the top of a node: a backslash and its name.
WString MemberPath(const WChar* name) {
    return WString(WTXT("\\")) + name;
}

// ----- Settings callbacks -----

struct SettingPath {
    WString path;
    bool topLevel;  // the section "ROOT"
};

// The section "ROOT" names the top of the tree, any other section lies in
// FILTER_LIST. A name without a backslash, or with a section or key longer
// than its buffer, is refused with error 1041 carrying the whole name; it is
// raised inside the callback's guarded block, which reports it once. The
// integer and boolean callbacks then answer the host's default; the string
// callback leaves the host's string as it was.
SettingPath ResolveSettingName(const WChar* name, const GuardSite& badName) {
    WChar section[kSettingNamePartSize];
    WChar key[kSettingNamePartSize];
    if (!SplitSettingName(section, key, name)) {
        RaiseError(badName, kErrBadPath, name);
    }
    return {SettingNamePath(section, key), IsRootSection(section)};
}

// The plan the three settings callbacks share. answer() receives the value
// read; when it is not called, the caller's default stands.
template <class Value, class Default, class Answer>
void ReadSetting(void* instance, const WChar* name, const SettingCallback& callback,
                 bool (*exists)(ParamHelper&, const WString&),
                 Value (ParamHelper::*read)(const WString&, Value), const Default& defaultValue,
                 Answer&& answer) {
    RunReported(callback.block, [&] {
        const SettingPath setting = ResolveSettingName(name, callback.badName);
        ParamHelper* settings = InstanceOf(instance).settings;
        if (!settings) {
            if (setting.topLevel) answer(defaultValue);
            ReportNoSettings(callback.name);
            return;
        }
        if (!setting.topLevel && !exists(*settings, setting.path)) return;
        answer((settings->*read)(setting.path, defaultValue));
    });
}

void KORVEL_CALL GetStringSetting(void* instance, const WChar* name, const WChar* defaultValue,
                                  WString* result) {
    // The assignment is the last step, so after a failure the host's object
    // keeps what it held.
    ReadSetting(instance, name, kGetStringSetting, StringSettingExists,
                &ParamHelper::GetStringValue, defaultValue,
                [&](const auto& value) { *result = value; });
}

int32_t KORVEL_CALL GetIntSetting(void* instance, const WChar* name, int32_t defaultValue) {
    int32_t result = defaultValue;
    ReadSetting(instance, name, kGetIntSetting, IntSettingExists, &ParamHelper::GetIntValue,
                defaultValue, [&](int32_t value) { result = value; });
    return result;
}

bool KORVEL_CALL GetBoolSetting(void* instance, const WChar* name, bool defaultValue) {
    bool result = defaultValue;
    ReadSetting(instance, name, kGetBoolSetting, BoolSettingExists, &ParamHelper::GetBoolValue,
                defaultValue, [&](bool value) { result = value; });
    return result;
}

// ----- Computed values -----

// The settings that the mask requests read. Without settings access the
// request raises the error held from its report.
ParamHelper& RequireSettings(PluginInstance& plugin, const QxRef<QXERR::Error>& noSettings) {
    if (!plugin.settings) RaiseHeld(noSettings);
    return *plugin.settings;
}

// The full name of a new empty file in the temporary directory, which is left
// in place. The directory and the name stay UTF-16 throughout, so the name
// is the very file created, in the very folder the environment names. When
// the directory cannot be had or does not fit the host's path buffer, or no
// free name can be had, the request fails with kErrNoTempFile (parameter:
// the directory, if known) rather than answering a name that is no new file.
WString CreateTempFileName() {
    WString directory;
    if (!TempDirectory(directory)) RaiseError(kNoTempDirectorySite, kErrNoTempFile, nullptr);
    WString fileName;
    if (!CreateTempFile(directory, WTXT("wq"), fileName)) {
        RaiseError(kNoTempFileNameSite, kErrNoTempFile, directory.c_str());
    }
    return fileName;
}

// Stores true under result's name, without replacing, when the input's
// "FileName" matches a mask of the list. The file name is read first; only
// an absent or mistyped one reads as "Error", any other failure to read it
// reaches the host as an error instead of an answer. The name is moved on to
// the list check, which upper-cases it in place.
int32_t CheckFileName(ParamHelper& settings, ParamHelper& input, ParamHelper& output,
                      const WString& listPath, const WChar* result) {
    static const WString fileNamePath = MemberPath(WTXT("FileName"));
    WString fileName = input.GetStringValueChecked(fileNamePath, WTXT("Error"));
    if (!FileMatchesMaskList(settings, listPath, std::move(fileName))) return 0;
    output.SetBoolValue(MemberPath(result), true, false);
    return 1;
}

// Catches nothing: failures reach the host as error objects.
int32_t KORVEL_CALL ComputeValue(void* instance, ParamNode* input, int32_t /*unused*/,
                                 const WChar* name, ParamNode* output) {
    PluginInstance& plugin = InstanceOf(instance);
    const QxRef<QXERR::Error> noSettings =
        plugin.settings ? QxRef<QXERR::Error>() : ReportNoSettings(name);
    ParamHelper inputValues(input);
    ParamHelper outputValues(output);
    if (WideEqual(name, kSfdbMaskList)) {
        const WString masks = JoinMaskLists(RequireSettings(plugin, noSettings));
        outputValues.SetStringValue(MemberPath(kSfdbMaskList), masks, true);
        return 0;
    }
    if (WideEqual(name, kTempFileName)) {
        outputValues.SetStringValue(MemberPath(kTempFileName), CreateTempFileName(), true);
        return 0;
    }
    if (WideEqual(name, kCheckIncludeMask)) {
        return CheckFileName(RequireSettings(plugin, noSettings), inputValues, outputValues,
                             IncludeListPath(), kCheckIncludeMask);
    }
    if (WideEqual(name, kCheckExcludeMask)) {
        return CheckFileName(RequireSettings(plugin, noSettings), inputValues, outputValues,
                             ExcludeListPath(), kCheckExcludeMask);
    }
    return 0;
}

}  // namespace

// ----- Entry points; each answers 2 -----

// Create: fills the table and hands out a new instance over the settings node
// that the handle's first word holds.
KORVEL_EXPORT int32_t KORVEL_CALL KVL_EFD3A050_0DDB_44a1_B432_A56A1E9FC08A(ParamNode** settings,
                                                                           CallbackTable* table,
                                                                           void** instance) {
    std::unique_ptr<PluginInstance> plugin(new (std::nothrow) PluginInstance{nullptr, nullptr});
    if (!plugin) {
        // Without memory for the instance there is nothing to hand out; the
        // host finds null in both places rather than whatever they held.
        table->context = nullptr;
        *instance = nullptr;
        return 2;
    }
    table->computeValue = ComputeValue;
    table->getBoolSetting = GetBoolSetting;
    table->getIntSetting = GetIntSetting;
    table->getStringSetting = GetStringSetting;
    plugin->settingsHandle = settings;
    // A failed allocation leaves the instance without settings access and
    // creation goes on. An error raised while the helper makes its factory
    // passes on to the host; the instance is freed on the way.
    plugin->settings = new (std::nothrow) ParamHelper(*settings);
    table->context = plugin.get();
    *instance = plugin.release();
    return 2;
}

// Update settings: when the new tree has a nonzero "QXMT_SE_TIME_LIMIT", the
// stored node takes the new node's members in place of its own.
KORVEL_EXPORT int32_t KORVEL_CALL KVL_2E8F8919_8012_402f_84F5_A696F1248BC3(void* instance,
                                                                           void* /*unused*/,
                                                                           ParamNode* newSettings) {
    ParamHelper* settings = InstanceOf(instance).settings;
    if (!settings) {
        ReportNoSettings(WTXT("UpdateSettings"));  // and nothing to update
        return 2;
    }
    ParamHelper update(newSettings);
    if (update.GetIntValue(kTimeLimitPath, 0) == 0) return 2;
    std::printf("---------- update settings ---------------------------\n");
    std::fflush(stdout);
    // The new node may be the stored node itself, or a node inside it (a
    // subtree the host prepared there), or hold it; it is read as it was
    // when the call began in every case.
    settings->ReplaceContent(newSettings);
    std::printf("---------- update settings DONE ---------------------------\n");
    std::fflush(stdout);
    return 2;
}

// Filter query: only "AV_FILTER" reads the settings ("\UseAVFilter", default
// on); every other filter counts as on.
KORVEL_EXPORT int32_t KORVEL_CALL KVL_E5ABE356_7B64_4647_9955_4E543F844ACA(void* instance,
                                                                           void* /*unused1*/,
                                                                           const WChar* filterName,
                                                                           void* /*unused2*/,
                                                                           uint8_t* enabled) {
    bool on = true;
    ParamHelper* settings = InstanceOf(instance).settings;
    // Without settings access the filter is on, as for a missing setting.
    if (!settings) ReportNoSettings(WTXT("FilterQuery"));
    if (WideEqual(filterName, WTXT("AV_FILTER")) && settings) {
        on = settings->GetBoolValue(kFilterSwitchPath, true);
    }
    *enabled = on ? 1 : 0;
    return 2;
}

// Flag answer: a nonzero flag becomes 1.
KORVEL_EXPORT int32_t KORVEL_CALL KVL_F2FE9951_81A2_49ce_B09F_3E7A9EB5821D(
    void* /*unused1*/, void* /*unused2*/, void* /*unused3*/, void* /*unused4*/, uint8_t* flag) {
    if (*flag != 0) *flag = 1;
    return 2;
}

KORVEL_EXPORT int32_t KORVEL_CALL KVL_DD8717AF_8794_49d3_93CA_026618A33010() {
    return 2;
}

// Constant answer: always 1.
KORVEL_EXPORT int32_t KORVEL_CALL KVL_63E2C53D_5EBF_4161_AAAB_CB2F4576DAC5(void* /*unused1*/,
                                                                           void* /*unused2*/,
                                                                           void* /*unused3*/,
                                                                           int32_t* answer) {
    *answer = 1;
    return 2;
}

KORVEL_EXPORT int32_t KORVEL_CALL KVL_EB1CD2F8_1BD4_4332_8F99_0CDB23CEDC45() {
    return 2;
}

// Destroy: frees the helper, if there is one, and the instance. A null
// instance, which create hands out when memory ran out, is accepted.
KORVEL_EXPORT int32_t KORVEL_CALL KVL_671611A7_0E5D_41c5_BB81_920D6FE0462B(void* instance) {
    auto* plugin = static_cast<PluginInstance*>(instance);
    if (plugin) {
        delete plugin->settings;
        delete plugin;
    }
    return 2;
}

// The host calls through the signatures of the public header.
static_assert(
    std::is_same<decltype(&KVL_EFD3A050_0DDB_44a1_B432_A56A1E9FC08A), KorvelCreateFn>::value);
static_assert(std::is_same<decltype(&KVL_2E8F8919_8012_402f_84F5_A696F1248BC3),
                           KorvelUpdateSettingsFn>::value);
static_assert(
    std::is_same<decltype(&KVL_E5ABE356_7B64_4647_9955_4E543F844ACA), KorvelFilterQueryFn>::value);
static_assert(
    std::is_same<decltype(&KVL_F2FE9951_81A2_49ce_B09F_3E7A9EB5821D), KorvelFlagAnswerFn>::value);
static_assert(
    std::is_same<decltype(&KVL_DD8717AF_8794_49d3_93CA_026618A33010), KorvelNoOpFn>::value);
static_assert(std::is_same<decltype(&KVL_63E2C53D_5EBF_4161_AAAB_CB2F4576DAC5),
                           KorvelConstantAnswerFn>::value);
static_assert(
    std::is_same<decltype(&KVL_EB1CD2F8_1BD4_4332_8F99_0CDB23CEDC45), KorvelNoOpFn>::value);
static_assert(
    std::is_same<decltype(&KVL_671611A7_0E5D_41c5_BB81_920D6FE0462B), KorvelDestroyFn>::value);

#ifdef _WIN32
// Loading and unloading need no work.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
#endif
