/*
 * Turns the JSON text of a schema into setting paths with the kinds allowed at each, and words a
 * list of kinds as a phrase. ReadSettingsSchema checks each path with ValidPath and looks up each
 * kind name through KindOf, stopping at the first fault with a message in error.
 */
#include "host/analysis/settings_schema.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "host/plugin/plugin_rules.h"
#include "params/qxcp.h"
#include "platform/utf8.h"

namespace {

struct KindName {
    const char* name;
    int32_t kind;
};
constexpr KindName kKindNames[] = {
    {"empty", VK_EMPTY}, {"text", VK_STRING}, {"bool", VK_BOOL}, {"int32", VK_INT},
    {"int64", VK_INT64}, {"kind5", VK_KIND5}, {"node", VK_NODE}, {"array", VK_ARRAY},
};

// Matches the exact spelling, case included; on false, kind keeps its old value.
bool KindOf(const nlohmann::json& name, int32_t& kind) {
    if (!name.is_string()) return false;
    for (const KindName& known : kKindNames)
        if (name.get<std::string>() == known.name) {
            kind = known.kind;
            return true;
        }
    return false;
}

// A path of names joined by single backslashes, none of them empty.
bool ValidPath(const WString& path) {
    // The empty test comes first because front and back need at least one character.
    if (path.empty() || path.front() == WTXT('\\') || path.back() == WTXT('\\')) return false;
    return path.find(WTXT("\\\\")) == WString::npos;
}

}  // namespace

bool ReadSettingsSchema(const std::string& text, SettingsSchema& schema, std::string& error) {
    // The last argument turns parse exceptions off, so bad text yields a discarded value instead.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!document.is_object() || !document.contains("settings") ||
        !document["settings"].is_object()) {
        error = "a schema is an object whose member \"settings\" is an object";
        return false;
    }
    // Filled aside, so that a failure halfway leaves the caller's schema untouched.
    SettingsSchema read;
    for (const auto& [name, kinds] : document["settings"].items()) {
        SchemaSetting setting;
        if (!FromUtf8(name, setting.path) || !ValidPath(setting.path)) {
            error =
                "\"" + name + "\" is no tree path: names joined by single backslashes, none empty";
            return false;
        }
        // A lone kind becomes a list of one, so "bool" and ["bool"] read alike; a lone number is
        // wrapped too, then refused by KindOf.
        const nlohmann::json list = kinds.is_array() ? kinds : nlohmann::json::array({kinds});
        for (const nlohmann::json& kindName : list) {
            int32_t kind = 0;
            if (!KindOf(kindName, kind)) {
                error = "the kind of \"" + name + "\" is " + kindName.dump() +
                        "; a kind is \"empty\", \"text\", \"bool\", \"int32\", \"int64\", "
                        "\"kind5\", \"node\" or \"array\", or an array of them";
                return false;
            }
            setting.kinds.push_back(kind);
        }
        // Only an empty array gets here without a kind.
        if (setting.kinds.empty()) {
            error = "\"" + name + "\" names no kind";
            return false;
        }
        read.settings.push_back(std::move(setting));
    }
    schema = std::move(read);
    return true;
}

// Three kinds read "A, B or C", two "A or B"; an empty list gives an empty string.
std::string KindsPhrase(const std::vector<int32_t>& kinds) {
    std::string phrase;
    for (size_t i = 0; i < kinds.size(); ++i)
        phrase += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + KindPhrase(kinds[i]);
    return phrase;
}
