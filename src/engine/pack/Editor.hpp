// Packs into a package that exists. What a record replaces is deleted; everything else is carried over
// as it is stored, without being compressed again.
#pragma once

#include "engine/pack/Creator.hpp"

namespace zvcache {

class Editor final : public Creator {
public:
    Editor(const fl::ustring& modelName, const fl::ustring& folder, CachePurpose purpose)
        : Creator(modelName, folder, purpose, true) {}

private:
    MasterInformation findMasterInformation() const override;
    Information findInformation() const override;
    opc::model::Part createPart(const fl::ustring& release, const fl::ustring& platform,
                                const mdlref::Relationship& relationship) override;
    void setCoreProperties() override;
    std::optional<fl::ustring> addRelationshipsAndParts() override;

    /// Those of the current record's release and platform, with their parts.
    void deleteRelationships(const qx::zero::PrimitiveSet<fl::ustring>& keys);
};

} // namespace zvcache
