// The steps from which each mode composes its restore. All take a relationship kind by its key, and work
// on one opening of the record's package.
#pragma once

#include "engine/Reader.hpp"

namespace zvcache {

class Extraction {
public:
    using ChangeNotice = mdlref::ModelRefOPCPackage::ChangeNotice;

    /// The reader must be of the record's package, and outlive this object. `beforeChanging` hears of
    /// every file that a step is about to create or replace.
    Extraction(ZVCacheInfoRoot record, const Reader& reader, ChangeNotice beforeChanging)
        : record_(std::move(record)), reader_(reader), beforeChanging_(std::move(beforeChanging)) {}

    /// A package that lacks the relationship is changed or corrupted.
    void extract(const fl::ustring& key, const fl::ustring& folder) const;

    /// True when the package has the relationship.
    bool extractIfPresent(const fl::ustring& key, const fl::ustring& folder) const;

    /// The marker file of the project folder that goes with the record's purpose.
    void extractMarker() const;

    /// The compiled charts and their build files, which all modes with charts share.
    void unpackCharvoxBinaries() const;

    /// All models of a build share one folder of utility code. The packed files are therefore extracted
    /// beside it and merged in by the host, once for each relationship name and content.
    void mergeSimSharedUtils(const fl::ustring& key) const;
    void mergeCoderSharedUtils(const fl::ustring& key) const;

private:
    struct MergeSite;

    void mergeOnce(const fl::ustring& key, const std::function<MergeSite()>& locate) const;
    void merge(const mdlref::Relationship& kind, const zvsvString& name, const MergeSite& site) const;

    ZVCacheInfoRoot record_;
    const Reader& reader_;
    ChangeNotice beforeChanging_;
};

} // namespace zvcache
