#include "common/RealFolders.hpp"

namespace mdlref {

namespace fs = fl::filesystem;

RealFolders::RealFolders(const fs::basic_path& root) : below_(root.text() + u'/') {}

void RealFolders::makeReal(const fs::basic_path& folder) {
    std::vector<fs::basic_path> unknown;
    for (fs::basic_path step = folder; step.text().starts_with(below_) && !known_.contains(step.text());
         step = step.parent_path()) {
        unknown.push_back(step);
    }
    for (auto step = unknown.rbegin(); step != unknown.rend(); ++step) {
        const auto type = fs::symlink_status(*step).type;
        if (type == fs::file_status::Type::symlink) {
            fs::remove(*step);
        }
        if (type != fs::file_status::Type::directory) {
            return;
        }
        known_.insert(step->text());
    }
}

} // namespace mdlref
