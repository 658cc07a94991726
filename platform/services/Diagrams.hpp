// The modelling engine's side of a build: loaded block diagrams and compile statistics.
#pragma once

#include "services/HostString.hpp"

class ZVRootBD {
public:
    struct State {
        bool beingProtected = false;
        bool modelReferenceTarget = false;
    };

    ZVRootBD(zvsvString name, State state) : name_(std::move(name)), state_(state) {}

    const char16_t* getName() const { return name_.c_str(); }
    bool isBDBeingProtected() const { return state_.beingProtected; }
    bool isModelReferenceTarget() const { return state_.modelReferenceTarget; }

private:
    zvsvString name_;
    State state_;
};

struct zvBlockDiagramSet {
    /// Null when the model is not loaded.
    static const ZVRootBD* nameToBlockDiagram(const zvsvString& model);
};

/// Records the start or the end of a phase of compiling `diagram`.
void CollectCompileStats(const char* category, const ZVRootBD& diagram, const char* phase, bool start);

namespace standin {

/// Loading a model again changes its state; the diagram stays where it is.
const ZVRootBD& loadModel(const zvsvString& model, ZVRootBD::State state = {});
void closeModels();

struct CompileEvent {
    std::string category;
    zvsvString model;
    std::string phase;
    bool start;

    bool operator==(const CompileEvent&) const = default;
};

std::vector<CompileEvent>& compileStatistics();

} // namespace standin
