/*
 * Fills the settings tree from the file at the given path or, when there is no path, from the JSON
 * text built into the tool.
 */
#include "host/cli/example_settings.h"  // generated from examples/settings.json
#include "host/settings/settings_file.h"

bool LoadToolSettings(const std::optional<std::string>& path, QXPAR::ValuesFactory* factory,
                      QxRef<ParamNode>& tree, SettingsError& error, SettingsLocations* locations) {
    if (path) return LoadSettingsFile(*path, factory, tree, error, locations);
    return ParseSettings(kExampleSettingsJson, "built-in example", factory, tree, error, locations);
}
