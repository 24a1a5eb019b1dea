// A stand-in plug-in for the host tool's tests, with the eight entry points
// of the real one. It answers what no settings file makes the real plug-in
// answer, so that the tests can see how the tool passes it on: every computed
// value raises an error object, and the string setting answers text holding
// a lone surrogate. Built with KORVEL_FAKE_UNRESOLVED it calls a function no
// library defines.
#include <cstdint>

#include "module/korvel_plugin.h"
#include "params/qxcp.h"

#ifdef _WIN32
#define FAKE_ENTRY extern "C" __declspec(dllexport) int32_t KORVEL_CALL
#else
#define FAKE_ENTRY extern "C" __attribute__((visibility("default"))) int32_t KORVEL_CALL
#endif

#ifdef KORVEL_FAKE_UNRESOLVED
// Defined nowhere.
extern "C" int KorvelFakeUndefined();
#endif

namespace {

int instance;

int32_t KORVEL_CALL ComputeValue(void*, ParamNode*, int32_t, const WChar*, ParamNode*) {
    QXERR_throwError("QXTEST", 4242, "fake_plugin", 17, nullptr, WTXT("first\nsecond"));
}

void KORVEL_CALL GetStringSetting(void*, const WChar*, const WChar*, WString* result) {
    const WChar loneSurrogate[] = {static_cast<WChar>(0xD800), WTXT('x'), 0};
    *result = loneSurrogate;
}

int32_t KORVEL_CALL GetIntSetting(void*, const WChar*, int32_t defaultValue) {
    return defaultValue;
}

bool KORVEL_CALL GetBoolSetting(void*, const WChar*, bool defaultValue) {
    return defaultValue;
}

}  // namespace

FAKE_ENTRY KVL_EFD3A050_0DDB_44a1_B432_A56A1E9FC08A(ParamNode**, CallbackTable* table,
                                                    void** created) {
#ifdef KORVEL_FAKE_UNRESOLVED
    instance = KorvelFakeUndefined();
#endif
    table->context = &instance;
    table->computeValue = ComputeValue;
    table->getStringSetting = GetStringSetting;
    table->getIntSetting = GetIntSetting;
    table->getBoolSetting = GetBoolSetting;
    *created = &instance;
    return 2;
}
FAKE_ENTRY KVL_2E8F8919_8012_402f_84F5_A696F1248BC3(void*, void*, ParamNode*) {
    return 2;
}
FAKE_ENTRY KVL_E5ABE356_7B64_4647_9955_4E543F844ACA(void*, void*, const WChar*, void*,
                                                    uint8_t* enabled) {
    *enabled = 1;
    return 2;
}
FAKE_ENTRY KVL_F2FE9951_81A2_49ce_B09F_3E7A9EB5821D(void*, void*, void*, void*, uint8_t*) {
    return 2;
}
FAKE_ENTRY KVL_DD8717AF_8794_49d3_93CA_026618A33010() {
    return 2;
}
FAKE_ENTRY KVL_63E2C53D_5EBF_4161_AAAB_CB2F4576DAC5(void*, void*, void*, int32_t* answer) {
    *answer = 1;
    return 2;
}
FAKE_ENTRY KVL_EB1CD2F8_1BD4_4332_8F99_0CDB23CEDC45() {
    return 2;
}
FAKE_ENTRY KVL_671611A7_0E5D_41c5_BB81_920D6FE0462B(void*) {
    return 2;
}
