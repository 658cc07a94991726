#include "services/Switches.hpp"

#include <map>

namespace {

std::map<std::string_view, ZvSwitch*>& switches() {
    static std::map<std::string_view, ZvSwitch*> registered;
    return registered;
}

ZvFeature noSimTargetForBuild({
    .name = "NoSimTargetForBuild",
    .description = "Generate code without building the simulation target first",
    .source = "services/Switches",
    .area = "Zorvel Engine [Model Reference]",
});

} // namespace

ZvFeature* const ZVFEAT_NoSimTargetForBuild = &noSimTargetForBuild;

ZvSwitch::ZvSwitch(const Definition& definition) : definition_(definition), value_(definition.defaultValue) {
    switches()[definition_.name] = this;
}

ZvSwitch::~ZvSwitch() {
    switches().erase(definition_.name);
}

ZvSwitch* ZvSwitch::find(std::string_view name) {
    const auto found = switches().find(name);
    return found == switches().end() ? nullptr : found->second;
}
