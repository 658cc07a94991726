// The steps from which each mode composes its restore. All take a relationship kind by its key, and work
// on one opening of the record's package.
//
// The names of one relationship can fit together while those of two do not: a file of one may lie where
// another has a folder. So the steps only say what the restore does, and its files are written once the
// names of all of them have been judged, in the order of the steps.
#pragma once

#include "engine/Reader.hpp"

#include <deque>

namespace zvcache {

class Extraction {
public:
    using Steps = std::function<void(const Extraction&)>;
    using ChangeNotice = mdlref::ModelRefOPCPackage::ChangeNotice;

    /// The reader must be of the record's package. A package whose names do not fit together is changed
    /// or corrupted, before anything is written. `beforeChanging` hears of every file that a step is about
    /// to create or replace.
    static void restore(const ZVCacheInfoRoot& record, const Reader& reader,
                        const ChangeNotice& beforeChanging, const Steps& steps);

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

    /// Any other step, such as having the host let go of a file, in its place among the others.
    void perform(std::function<void()> step) const;

private:
    struct MergeSite;

    /// What the steps have said, in their order.
    struct Plan {
        std::deque<MappedRelationship> relationships; // which keeps each in its place
        std::vector<std::function<void()>> steps;
    };

    Extraction(ZVCacheInfoRoot record, const Reader& reader, const ChangeNotice& beforeChanging, Plan& plan)
        : record_(std::move(record)), reader_(reader), beforeChanging_(beforeChanging), plan_(plan) {}

    /// False for a relationship that the package lacks and that is not required.
    bool extract(const fl::ustring& key, const fl::ustring& folder, bool required) const;
    const MappedRelationship& keep(MappedRelationship relationship) const;

    void mergeOnce(const fl::ustring& key, const std::function<MergeSite()>& locate) const;
    void merge(const MappedRelationship& files, const MergeSite& site) const;

    ZVCacheInfoRoot record_;
    const Reader& reader_;
    const ChangeNotice& beforeChanging_;
    Plan& plan_;
};

} // namespace zvcache
