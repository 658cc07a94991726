#include "services/Diagrams.hpp"

#include <map>

namespace {
std::map<zvsvString, ZVRootBD> loadedModels;
}

const ZVRootBD* zvBlockDiagramSet::nameToBlockDiagram(const zvsvString& model) {
    const auto found = loadedModels.find(model);
    return found == loadedModels.end() ? nullptr : &found->second;
}

void CollectCompileStats(const char* category, const ZVRootBD& diagram, const char* phase, bool start) {
    standin::compileStatistics().push_back({category, diagram.getName(), phase, start});
}

namespace standin {

const ZVRootBD& loadModel(const zvsvString& model, ZVRootBD::State state) {
    return loadedModels.insert_or_assign(model, ZVRootBD(model, state)).first->second;
}

void closeModels() {
    loadedModels.clear();
}

std::vector<CompileEvent>& compileStatistics() {
    static std::vector<CompileEvent> events;
    return events;
}

} // namespace standin
