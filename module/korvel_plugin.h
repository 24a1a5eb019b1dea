// What a host needs to load the KORVEL plug-in: the callback table it fills,
// the signatures of its eight entry points and four callbacks, and their
// calling convention. Entry points are found by name (dlsym/GetProcAddress);
// on Windows they also carry the ordinals 1 to 8 in the order below.
#pragma once

#include <cstdint>

#include "params/wide.h"

class ParamNode;

// The platform's default C calling convention (cdecl on 32-bit Windows).
#if defined(_WIN32) && !defined(_WIN64)
#define KORVEL_CALL __cdecl
#else
#define KORVEL_CALL
#endif

// Callbacks; the first argument is the context entry of the table.
using ComputeValueFn = int32_t(KORVEL_CALL*)(void* instance, ParamNode* input, int32_t unused,
                                             const WChar* name, ParamNode* output);
using GetStringSettingFn = void(KORVEL_CALL*)(void* instance, const WChar* name,
                                              const WChar* defaultValue, WString* result);
using GetIntSettingFn = int32_t(KORVEL_CALL*)(void* instance, const WChar* name,
                                              int32_t defaultValue);
using GetBoolSettingFn = bool(KORVEL_CALL*)(void* instance, const WChar* name, bool defaultValue);

// Owned by the host and filled by the create entry point.
struct CallbackTable {
    void* context;  // the plug-in instance
    ComputeValueFn computeValue;
    GetStringSettingFn getStringSetting;
    GetIntSettingFn getIntSetting;
    GetBoolSettingFn getBoolSetting;
};

// Entry points. Each answers 2. Arguments named unused are not read.
// 1 create: settings points to a location whose first word is the settings
//   node; the new instance goes into table->context and *instance.
using KorvelCreateFn = int32_t(KORVEL_CALL*)(ParamNode** settings, CallbackTable* table,
                                             void** instance);
// 2 update settings from a new tree.
using KorvelUpdateSettingsFn = int32_t(KORVEL_CALL*)(void* instance, void* unused,
                                                     ParamNode* newSettings);
// 3 filter query: *enabled becomes 1 or 0.
using KorvelFilterQueryFn = int32_t(KORVEL_CALL*)(void* instance, void* unused1,
                                                  const WChar* filterName, void* unused2,
                                                  uint8_t* enabled);
// 4 flag answer: a nonzero *flag becomes 1.
using KorvelFlagAnswerFn = int32_t(KORVEL_CALL*)(void* unused1, void* unused2, void* unused3,
                                                 void* unused4, uint8_t* flag);
// 5 and 7 do nothing.
using KorvelNoOpFn = int32_t(KORVEL_CALL*)();
// 6 constant answer: *answer becomes 1.
using KorvelConstantAnswerFn = int32_t(KORVEL_CALL*)(void* unused1, void* unused2, void* unused3,
                                                     int32_t* answer);
// 8 destroy.
using KorvelDestroyFn = int32_t(KORVEL_CALL*)(void* instance);

#define KORVEL_ENTRY_CREATE "KVL_EFD3A050_0DDB_44a1_B432_A56A1E9FC08A"
#define KORVEL_ENTRY_UPDATE_SETTINGS "KVL_2E8F8919_8012_402f_84F5_A696F1248BC3"
#define KORVEL_ENTRY_FILTER_QUERY "KVL_E5ABE356_7B64_4647_9955_4E543F844ACA"
#define KORVEL_ENTRY_FLAG_ANSWER "KVL_F2FE9951_81A2_49ce_B09F_3E7A9EB5821D"
#define KORVEL_ENTRY_NO_OP_5 "KVL_DD8717AF_8794_49d3_93CA_026618A33010"
#define KORVEL_ENTRY_CONSTANT_ANSWER "KVL_63E2C53D_5EBF_4161_AAAB_CB2F4576DAC5"
#define KORVEL_ENTRY_NO_OP_7 "KVL_EB1CD2F8_1BD4_4332_8F99_0CDB23CEDC45"
#define KORVEL_ENTRY_DESTROY "KVL_671611A7_0E5D_41c5_BB81_920D6FE0462B"

// The eight names by ordinal (index 0 is ordinal 1).
inline const char* const kKorvelEntryNames[8] = {
    KORVEL_ENTRY_CREATE,      KORVEL_ENTRY_UPDATE_SETTINGS, KORVEL_ENTRY_FILTER_QUERY,
    KORVEL_ENTRY_FLAG_ANSWER, KORVEL_ENTRY_NO_OP_5,         KORVEL_ENTRY_CONSTANT_ANSWER,
    KORVEL_ENTRY_NO_OP_7,     KORVEL_ENTRY_DESTROY,
};

// The plug-in's file name in a build or install tree.
#ifdef _WIN32
#define KORVEL_PLUGIN_FILE "KORVEL.dll"
#else
#define KORVEL_PLUGIN_FILE "libKORVEL.so"
#endif
