// Feature flags and testing hooks: named integers that libraries register as static objects.
#pragma once

#include <string_view>

class ZvSwitch {
public:
    struct Definition {
        std::string_view name;
        std::string_view description;
        std::string_view source;
        std::string_view area;
        int number = 0;
        int defaultValue = 0;
    };

    explicit ZvSwitch(const Definition& definition);
    ZvSwitch(const ZvSwitch&) = delete;
    ZvSwitch& operator=(const ZvSwitch&) = delete;
    ~ZvSwitch();

    /// Null when nothing has registered that name.
    static ZvSwitch* find(std::string_view name);

    const Definition& definition() const { return definition_; }
    int value() const { return value_; }
    void setValue(int value) { value_ = value; }

private:
    Definition definition_;
    int value_;
};

using ZvFeature = ZvSwitch;
using ZvTestingHook = ZvSwitch;

extern ZvFeature* const ZVFEAT_NoSimTargetForBuild;
