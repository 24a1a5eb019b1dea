// A minimal host: builds a settings tree with one include mask, loads the
// installed plug-in, and asks it whether a file name is included.
#include <dlfcn.h>

#include <cstdio>

#include "module/korvel_plugin.h"
#include "params/qxcp.h"
#include "params/qxref.h"

// The one mask, *.exe, sits under FILTER_LIST, AV_FILTER and QXMT_SE_INCLUDE_LIST in the settings,
// while the name to test goes into a separate input node under FileName. The plug-in's create
// entry is handed the settings and a callback table, and the question is then put through that
// table with the input node. The exit code tells only whether the plug-in and its two entries were
// found; the answer is just printed.
int main() {
    QxRef<QXPAR::ValuesFactory> factory;
    QXPAR_CreateValuesFactory(factory.Out());
    QxRef<ParamNode> settings, input, output;
    factory->CreateNode(settings.Out());
    factory->CreateNode(input.Out());
    factory->CreateNode(output.Out());

    QxRef<StringValue> mask, fileName;
    factory->CreateStringValue(mask.Out());
    mask->SetValue(WTXT("*.exe"));
    QxRef<NodeValue> filterList, avFilter, includeList;
    factory->CreateNodeValue(filterList.Out());
    factory->CreateNodeValue(avFilter.Out());
    factory->CreateNodeValue(includeList.Out());
    includeList->GetValue()->AddValue(WTXT("m"), mask.Get());
    avFilter->GetValue()->AddValue(WTXT("QXMT_SE_INCLUDE_LIST"), includeList.Get());
    filterList->GetValue()->AddValue(WTXT("AV_FILTER"), avFilter.Get());
    settings->AddValue(WTXT("FILTER_LIST"), filterList.Get());
    factory->CreateStringValue(fileName.Out());
    fileName->SetValue(WTXT("Setup.EXE"));
    input->AddValue(WTXT("FileName"), fileName.Get());

    // RTLD_NOW resolves every function the plug-in needs at load, so a missing one is reported
    // here and not at a later call.
    void* plugin = dlopen(KORVEL_PLUGIN_PATH, RTLD_NOW);
    if (!plugin) {
        std::printf("cannot load %s: %s\n", KORVEL_PLUGIN_PATH, dlerror());
        return 1;
    }
    auto create = reinterpret_cast<KorvelCreateFn>(dlsym(plugin, KORVEL_ENTRY_CREATE));
    auto destroy = reinterpret_cast<KorvelDestroyFn>(dlsym(plugin, KORVEL_ENTRY_DESTROY));
    if (!create || !destroy) return 1;

    ParamNode* handle = settings.Get();
    CallbackTable table{};
    void* instance = nullptr;
    // The table starts zeroed, so create has to come before computeValue and context are read from
    // it.
    create(&handle, &table, &instance);
    const int32_t included =
        table.computeValue(table.context, input.Get(), 0, WTXT("CheckIncludeMask"), output.Get());
    destroy(instance);
    std::printf("CheckIncludeMask Setup.EXE: %d\n", included);
    return 0;
}
