/*
 * Turns the plug-in's C-style callbacks into typed calls. The constructor has the create entry
 * point fill table_ and instance_; later calls go through table_ with its context or through
 * entries_ with instance_, and both must be the same pointer. A computed request gets fresh input
 * and output nodes, and its result is read from the output member that bears the request's own
 * name.
 */
#include "host/plugin/plugin_host.h"

#include <utility>

#include "host/cli/tool_errors.h"
#include "platform/utf8.h"

namespace {

QxRef<ParamNode> NewNode(QXPAR::ValuesFactory* factory) {
    QxRef<ParamNode> node;
    factory->CreateNode(node.Out());
    return node;
}

// The member of that name when it is of that kind, else null.
QxRef<ParamValue> MemberOfKind(ParamNode* node, const WChar* name, ValueKind kind) {
    QxRef<ParamValue> value;
    // The kind is asked only after the lookup succeeded. Callers cast the result by kind, so a
    // value of another kind must come back as null.
    if (!node->TryGetValue(name, value.Out()) || value->GetKind() != kind) value.Reset();
    return value;
}

}  // namespace

PluginHost::PluginHost(const PluginEntryPoints& entries, QXPAR::ValuesFactory* factory,
                       QxRef<ParamNode> settings)
    : entries_(entries),
      factory_(factory),
      settings_(std::move(settings)),
      settingsHandle_(settings_.Get()) {
    // The create call receives the address of settingsHandle_, which is initialized from settings_
    // because the parameter has already been moved from.
    void* instance = nullptr;
    entries_.create(&settingsHandle_, &table_, &instance);
    if (!instance || table_.context != instance || !table_.computeValue ||
        !table_.getStringSetting || !table_.getIntSetting || !table_.getBoolSetting) {
        // The destructor does not run for a constructor that throws, so a half-accepted instance
        // is destroyed here.
        if (instance) entries_.destroy(instance);
        throw ToolFailure("the plug-in's create entry point did not fill in the callback table");
    }
    instance_ = instance;
}

PluginHost::~PluginHost() {
    try {
        entries_.destroy(instance_);
    } catch (QXERR::Error* error) {
        // Nothing is left to report it to; the instance is gone either way.
        if (error) error->Release();
    }
}

bool PluginHost::Check(const WChar* request, const WString& fileName) {
    QxRef<ParamNode> input = NewNode(factory_);
    QxRef<StringValue> name;
    factory_->CreateStringValue(name.Out());
    name->SetValue(fileName.c_str());
    input->AddValue(WTXT("FileName"), name.Get());
    QxRef<ParamNode> output = NewNode(factory_);
    const int32_t answer =
        table_.computeValue(table_.context, input.Get(), 0, request, output.Get());
    // An answer of 1 is not enough: if the member is absent or holds, say, an integer 1, stored is
    // null and the check is false.
    QxRef<ParamValue> stored = MemberOfKind(output.Get(), request, VK_BOOL);
    return answer == 1 && stored && static_cast<BoolValue*>(stored.Get())->GetValue();
}

bool PluginHost::CheckInclude(const WString& fileName) {
    return Check(WTXT("CheckIncludeMask"), fileName);
}

bool PluginHost::CheckExclude(const WString& fileName) {
    return Check(WTXT("CheckExcludeMask"), fileName);
}

WString PluginHost::ComputeText(const WChar* request) {
    QxRef<ParamNode> input = NewNode(factory_);
    QxRef<ParamNode> output = NewNode(factory_);
    // The numeric answer is ignored; only stored text counts. Empty text is returned as it is,
    // while a missing member or another kind throws.
    table_.computeValue(table_.context, input.Get(), 0, request, output.Get());
    QxRef<ParamValue> stored = MemberOfKind(output.Get(), request, VK_STRING);
    if (!stored) throw ToolFailure("the plug-in stored no text for \"" + ToUtf8(request) + "\"");
    return static_cast<StringValue*>(stored.Get())->GetValue();
}

WString PluginHost::MaskList() {
    return ComputeText(WTXT("SFDBMaskList"));
}

WString PluginHost::TempFileName() {
    return ComputeText(WTXT("TempFileName"));
}

WString PluginHost::GetString(const WString& name, const WString& defaultValue,
                              const WString& initial) {
    // If the callback assigns nothing, the caller gets initial back, not defaultValue.
    WString result = initial;
    table_.getStringSetting(table_.context, name.c_str(), defaultValue.c_str(), &result);
    return result;
}

int32_t PluginHost::GetInt(const WString& name, int32_t defaultValue) {
    return table_.getIntSetting(table_.context, name.c_str(), defaultValue);
}

bool PluginHost::GetBool(const WString& name, bool defaultValue) {
    return table_.getBoolSetting(table_.context, name.c_str(), defaultValue);
}

bool PluginHost::FilterEnabled(const WString& filterName) {
    // Starts at 0 so that an unwritten answer reads as disabled; any nonzero byte means enabled.
    uint8_t enabled = 0;
    entries_.filterQuery(instance_, nullptr, filterName.c_str(), nullptr, &enabled);
    return enabled != 0;
}

void PluginHost::UpdateSettings(ParamNode* newSettings) {
    entries_.updateSettings(instance_, nullptr, newSettings);
}
