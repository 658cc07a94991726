// The target suffix alone chooses the map: with one a target is in `coderTargets`, without in `entries`.
#include "model/Elements.hpp"

namespace zvcache {
namespace {

using qx::zero::CollisionResolution;

CoderTarget findCoderTarget(const Information::Impl& information, Modes mode, const fl::ustring& suffix) {
    return suffix.empty()
               ? CoderTarget()
               : information.getCoderTargets().find(CoderTarget::constructTargetMapKey(mode, suffix));
}

TargetChecksum findTarget(const Information::Impl& information, Modes mode, const fl::ustring& suffix) {
    return suffix.empty() ? information.getEntries().find(mode) : findCoderTarget(information, mode, suffix);
}

} // namespace

void Information::Impl::addSupportedMode(const Modes& aMode, const fl::ustring& aChecksum,
                                         const fl::ustring& aCompiler, const fl::ustring& aSTFName,
                                         const fl::ustring& aFolderConfig, const fl::ustring& aTargetSuffix,
                                         bool isGenCodeOnly) {
    const auto describe = [&](const TargetChecksum& target) {
        target->setMode(aMode);
        target->setChecksum(aChecksum);
        target->setCompiler(aCompiler);
    };
    if (aTargetSuffix.empty()) {
        const auto target = TargetChecksum::create(getModel());
        describe(target);
        getEntriesMutable().insert(target, CollisionResolution::replace);
        return;
    }
    const auto target = CoderTarget::create(getModel());
    describe(target);
    target->setSTFName(aSTFName);
    target->setFolderConfig(aFolderConfig);
    target->setTargetSuffix(aTargetSuffix);
    target->setGenCodeOnly(isGenCodeOnly);
    target->setTargetMapKey(CoderTarget::constructTargetMapKey(aMode, aTargetSuffix));
    getCoderTargetsMutable().insert(target, CollisionResolution::replace);
}

bool Information::Impl::supportsMode(const Modes& aMode, const fl::ustring& aTargetSuffix) const {
    return static_cast<bool>(findTarget(*this, aMode, aTargetSuffix));
}

fl::ustring Information::Impl::getTargetChecksum(const Modes& aMode, const fl::ustring& aTargetSuffix) const {
    const TargetChecksum target = findTarget(*this, aMode, aTargetSuffix);
    return target ? target->getChecksum() : u"";
}

bool Information::Impl::getGenCodeOnly(const Modes& aMode, const fl::ustring& aTargetSuffix) const {
    const CoderTarget target = findCoderTarget(*this, aMode, aTargetSuffix);
    return target && target->getGenCodeOnly();
}

fl::ustring Information::Impl::getFolderConfig(const Modes& aMode, const fl::ustring& aTargetSuffix) const {
    const CoderTarget target = findCoderTarget(*this, aMode, aTargetSuffix);
    return target ? target->getFolderConfig() : u"";
}

fl::ustring Information::Impl::getSTFName(const Modes& aMode, const fl::ustring& aTargetSuffix) const {
    const CoderTarget target = findCoderTarget(*this, aMode, aTargetSuffix);
    return target ? target->getSTFName() : u"";
}

fl::ustring Information::Impl::getCompiler(const Modes& aMode, const fl::ustring& aTargetSuffix) const {
    const TargetChecksum target = findTarget(*this, aMode, aTargetSuffix);
    return target ? target->getCompiler() : u"";
}

} // namespace zvcache
