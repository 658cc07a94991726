// Every kind of thing that a cache package can hold. Stored packages rely on each name, year and group
// below, also where they do not follow the key.
#include "common/Relationship.hpp"
#include "common/ZVCacheLocalUtils.hpp"

#include <list>

namespace mdlref {
namespace {

using namespace zvcache;

// Apart from Plain, each value is a bit of its own, so that a row can combine them with |. A new
// trait needs the next free bit, and takes effect only where `has` is asked for it.
enum Traits : unsigned {
    Plain = 0,
    Flat = 1 << 0,        // files keep no sub-folders
    Suffixed = 1 << 1,    // one relationship for each target suffix
    Optional = 1 << 2,    // may collect nothing
    Unqualified = 1 << 3, // one for the whole package, not one for each release and platform

    NoMakefiles = 1 << 4,
    NoObjectFiles = 1 << 5, // by the record's `objFileExtension`
    NoHarnesses = 1 << 6,   // the folders of in-the-loop tests
    NoChartCode = 1 << 7,   // the folders that the chart kinds collect
};

/// Where the files of a kind come from.
struct Source {
    // `file` takes one path, `folder` the files directly in a folder, `tree` also those of its
    // sub-folders, and `charts` one folder of each chart. With `none` there is nothing to collect
    // and `path` stays null, so it must be ruled out before `path` is called.
    enum class Search { none, file, folder, tree, charts };

    Search search = Search::none;
    Locator* path = nullptr;
    // Null stands for an empty relative folder: files then keep their folders only from below the
    // searched one.
    Locator* relativeFolder = nullptr;
    const char16_t* chartKind = nullptr; // null for the record's target suffix
};

// The source of the info kinds. Its `none` also decides that the row's `place` is taken as a fixed
// part name and not as a group.
constexpr Source nothing;

constexpr Source file(Locator* path) {
    return {Source::Search::file, path};
}

constexpr Source folder(Locator* path) {
    return {Source::Search::folder, path};
}

// Given zvprj/sim/m as the relative folder, a file zvprj/sim/m/x/a.c keeps the folder
// zvprj/sim/m/x. Without one it keeps only x, and a Flat kind keeps neither.
constexpr Source tree(Locator* path, Locator* relativeFolder = nullptr) {
    return {Source::Search::tree, path, relativeFolder};
}

// One relative folder serves both locators that the catalogue passes here, because each joins its
// own root with getCharvoxModelRelativeDir.
constexpr Source charts(Locator* path, const char16_t* kind = nullptr) {
    return {Source::Search::charts, path, getCharvoxModelRelativeDir, kind};
}

// Gives a member function of the record the shape of a free function, which a Locator pointer
// needs.
fl::ustring targetFile(const ZVCacheInfoRoot& record) {
    return record->getTargetFile();
}

fl::ustring vexFile(const ZVCacheInfoRoot& record) {
    return record->getVexFileName();
}

// One row of the catalogue. It holds only numbers and pointers to literals and functions, so the
// whole table is a constant that is ready before any dynamic initialisation, and `makers` can walk
// it while the library loads.
struct Kind {
    const char16_t* key;
    const char16_t* baseName;
    const char16_t* year;
    const char16_t* place; // the group, or the part name of an info kind
    unsigned traits;
    Source source;
};

// clang-format off
constexpr Kind catalogue[] = {
    {u"ZVCacheRelationshipAccel",                    u"accel",                       u"2016", u"simaccel",                       NoMakefiles,                            tree(getAccelModelDir, getAccelModelRelativeDir)},
    {u"ZVCacheRelationshipAccelVex",                 u"accelTarget",                 u"2016", u"simaccelbinaries",               Flat,                                   file(targetFile)},
    {u"ZVCacheRelationshipAccelSim",                 u"accelSim",                    u"2016", u"simaccel",                       NoMakefiles,                            tree(getSimModelDir, getSimModelRelativeDir)},
    {u"ZVCacheRelationshipAccelSharedUtils",         u"accelSharedUtils",            u"2016", u"simaccel",                       Flat,                                   folder(getSharedUtilsDir)},
    {u"ZVCacheRelationshipAccelCharvox",             u"cxAccel",                     u"2018", u"cx",                             Optional,                               charts(getCharvoxModelDir, u"accel")},

    {u"ZVCacheRelationshipSim",                      u"sim",                         u"2015", u"accel",                          NoMakefiles,                            tree(getSimModelDir, getSimModelRelativeDir)},
    {u"ZVCacheRelationshipSimVex",                   u"modelReferenceSimTarget",     u"2015", u"binaries",                       Flat,                                   file(vexFile)},
    {u"ZVCacheRelationshipSimSharedUtils",           u"simsharedutils",              u"2015", u"accel",                          Flat,                                   folder(getSharedUtilsDir)},
    {u"ZVCacheRelationshipSimCharvox",               u"cxSim",                       u"2018", u"cx",                             Optional,                               charts(getCharvoxModelDir, u"modelrefsim")},

    {u"ZVCacheRelationshipRapid",                    u"rapidAccelerator",            u"2015", u"raccel",                         NoMakefiles | NoObjectFiles,            tree(getRapidModelDir, getRapidModelRelativeDir)},
    {u"ZVCacheRelationshipRapidSharedUtils",         u"rapidAcceleratorSharedUtils", u"2015", u"raccel",                         Flat,                                   folder(getSharedUtilsDir)},
    {u"ZVCacheRelationshipRapidRTP",                 u"rapidAcceleratorRTP",         u"2017", u"raccel",                         Flat,                                   file(getRapidRTPFile)},
    {u"ZVCacheRelationshipRapidCharvox",             u"cxRapid",                     u"2018", u"cx",                             Optional,                               charts(getCharvoxModelDir, u"raccel")},

    {u"ZVCacheRelationshipVarCache",                 u"VarCache",                    u"2017", u"varcache",                       Flat,                                   tree(getVarCacheModelDir)},
    {u"ZVCacheRelationshipZVWebView",                u"zvwebview",                   u"2019", u"zvwebview",                      Plain,                                  tree(getZVWebViewModelDir)},
    {u"ZVCacheRelationshipVRX_TG",                   u"vrx_tg",                      u"2019", u"vrx_tg",                         Plain,                                  tree(getVRXModelDir)},
    {u"ZVCacheRelationshipVRX_PP",                   u"vrx_pp",                      u"2019", u"vrx_pp",                         Plain,                                  tree(getVRXModelDir)},
    {u"ZVCacheRelationshipVRX_DED",                  u"vrx_ded",                     u"2019", u"vrx_ded",                        Plain,                                  tree(getVRXModelDir)},

    {u"ZVCacheRelationshipMasterInfo",               u"masterInformation",           u"2016", u"/info/masterInformation.xml",    Flat | Unqualified,                     nothing},
    {u"ZVCacheRelationshipExtraInfo",                u"extraInformation",            u"2016", u"/info/extraInformation.xml",     Flat,                                   nothing},
    {u"ZVCacheRelationshipBrowserInfo",              u"currentFolderBrowser",        u"2016", u"/info/currentFolderBrowser.xml", Flat | Unqualified,                     nothing},

    {u"ZVCacheRelationshipCoder",                    u"coder",                       u"2018", u"coder",                          Suffixed | NoObjectFiles | NoHarnesses, tree(getModelReferenceCodeDir, queryModelReferenceCodeDir)},
    {u"ZVCacheRelationshipCoderSharedUtils",         u"coderSharedUtils",            u"2018", u"coder",                          Suffixed | NoObjectFiles,               tree(getSharedUtilityCodeDir)},
    {u"ZVCacheRelationshipCoderTop",                 u"coderTop",                    u"2018", u"coderTop",                       Suffixed | NoObjectFiles | NoHarnesses, tree(getModelCodeDir, queryModelCodeDir)},
    {u"ZVCacheRelationshipCoderTopSharedUtils",      u"coderTopSharedUtils",         u"2018", u"coderTop",                       Suffixed | NoObjectFiles,               tree(getSharedUtilityCodeDir)},
    {u"ZVCacheRelationshipCoderTopBinaries",         u"coderTopBinaries",            u"2018", u"coderTop",                       Suffixed | Flat | Optional,             file(getCoderTopExecutablePath)},
    {u"ZVCacheRelationshipCoderTopRef",              u"coderTopRef",                 u"2018", u"coderTop",                       Suffixed,                               tree(getModelReferenceCodeDir, queryModelReferenceCodeDir)},
    {u"ZVCacheRelationshipCoderCharvox",             u"cxCoder",                     u"2018", u"cx",                             Suffixed | Optional,                    charts(getCharvoxCodeGenModelDir)},

    {u"ZVCacheRelationshipCharvoxSFunctionBinaries", u"cxSFunctionBinaries",         u"2018", u"cx",                             Flat | Optional,                        file(getCharvoxSFunctionVexFile)},
    {u"ZVCacheRelationshipCharvoxJIT",               u"cxjit",                       u"2018", u"cx",                             Flat | Optional,                        tree(getJitDir)},
    {u"ZVCacheRelationshipCharvoxPrecompile",        u"cxprecompile",                u"2018", u"cx",                             Flat | Optional,                        tree(getCharvoxPrecompileDir)},
    {u"ZVCacheRelationshipCharvoxSFunction",         u"cxSFunction",                 u"2018", u"cx",                             Optional | NoChartCode,                 tree(getCharvoxModelDir, getCharvoxModelRelativeDir)},

    {u"ZVCacheRelationshipSimZvprojMarker",          u"simzvproj",                   u"2020", u"simzvproj",                      Flat | Optional,                        file(queryZvprojMarkerFile)},
    {u"ZVCacheRelationshipCoderZvprojMarker",        u"coderzvproj",                 u"2020", u"coderzvproj",                    Suffixed | Flat | Optional,             file(queryZvprojMarkerFile)},
};
// clang-format on

class CataloguedRelationship final : public Relationship {
public:
    // Turns a row into the settings of the base class. Nothing here depends on a record, so once
    // is enough for an object that many records share.
    explicit CataloguedRelationship(const Kind& kind) : kind_(kind) {
        releaseYear = kind.year;
        baseName = kind.baseName;
        (kind.source.search == Source::Search::none ? fixedPartName : group) = kind.place;
        // Both flags follow the one trait, so that names and part properties agree on whether
        // release and platform count.
        partPropertiesByReleasePlatform = qualifiedByReleasePlatform = !has(Unqualified);
        keepSubFolders = !has(Flat);
        usesTargetSuffix = has(Suffixed);
        required = !has(Optional);
        // These folder names are the same for every record and can be set here. The excluded
        // extensions wait for `process`, as those of object files come from the record.
        if (has(NoHarnesses)) {
            excludedFolders.insert({u"sil", u"pil", u"coderassumptions"});
        }
        if (has(NoChartCode)) {
            excludedFolders.insert(u"qcg");
        }
    }

private:
    // The coder row, for example, has Suffixed | NoObjectFiles | NoHarnesses, which is 2 + 32 + 64
    // = 98. Asking for NoObjectFiles gives 98 & 32 = 32, so true; asking for Flat gives 98 & 1 =
    // 0, so false.
    bool has(Traits trait) const { return (kind_.traits & trait) != 0; }

    // The exclusions have to be in place before `collect` runs, since the search must know by then
    // what to leave out. The suffix is set for info kinds too, although they collect nothing.
    void process(const ZVCacheInfoRoot& record) override {
        setTargetSuffix(record->getTargetSuffix());
        if (has(NoMakefiles)) {
            excludedExtensions.insert(getMakefileExtension());
        }
        if (has(NoObjectFiles)) {
            // A record may list several extensions, so they are inserted as a range.
            excludedExtensions.insert(record->getObjFileExtension().begin(),
                                      record->getObjFileExtension().end());
        }
        if (kind_.source.search != Source::Search::none) {
            collect(kind_.source, record);
        }
    }

    // Whatever is collected here must also be covered by `getCollectedNames`, which makes the same
    // choice by kind of search. A change to one of them needs the same change in the other, or
    // packages would hold names that do not count as collected ones.
    void collect(const Source& source, const ZVCacheInfoRoot& record) {
        const Path relativeFolder = relativeFolderOf(source, record);
        const Path path = source.path(record);
        if (source.search == Source::Search::charts) {
            searchCharvoxQCGFiles(path, relativeFolder, chartKindOf(source, record));
        } else if (source.search != Source::Search::file) {
            // Only `folder` and `tree` get this far. They share one search and differ in whether
            // it enters sub-folders.
            searchUnderDir(path, relativeFolder, source.search == Source::Search::tree);
        } else if (typeThroughLinks(path) == fl::filesystem::file_status::Type::regular) {
            // A missing file is passed over in silence, which leaves a required kind empty and so
            // keeps the record from being packed. A link that leads nowhere raises an error
            // instead. With the file's own parent as the search root, no folder is kept:
            // zvprj/raccel/m/build_rtp.vxd becomes just build_rtp.vxd.
            addFileToList(path, {}, path.parent_path());
        }
    }

    // Works from the record and the row alone and reads no collected files, so it also answers for
    // a record that this object was never populated with.
    CollectedNames getCollectedNames(const ZVCacheInfoRoot& record) const override {
        const Source& source = kind_.source;
        switch (source.search) {
        case Source::Search::none:
            return {};
        case Source::Search::file:
            return namesOfFile(source.path(record));
        case Source::Search::charts:
            return namesOfChartSearch(relativeFolderOf(source, record), chartKindOf(source, record));
        // Covers `folder` and `tree`. A new kind of search would also end up here, and be treated
        // as one that does not enter sub-folders, unless it gets a case of its own.
        default:
            return namesOfSearch(relativeFolderOf(source, record), source.search == Source::Search::tree);
        }
    }

    // The empty path for a null locator is what tells the searches to count from the search root.
    static Path relativeFolderOf(const Source& source, const ZVCacheInfoRoot& record) {
        return source.relativeFolder != nullptr ? source.relativeFolder(record) : u"";
    }

    // The suffix is read from the record and not from the member `targetSuffix`: the object is
    // shared, so the member may still belong to another record when `getCollectedNames` is called.
    static fl::ustring chartKindOf(const Source& source, const ZVCacheInfoRoot& record) {
        return source.chartKind != nullptr ? source.chartKind : record->getTargetSuffix();
    }

    // Refers to a row of the static catalogue, which outlives every relationship made from it.
    const Kind& kind_;
};

// Binds a registry key to its row. The registry keeps the address of this object, so it must stay
// where it was constructed and live as long as keys are looked up; a copy or a move would not
// register itself.
class RelationshipMaker final : public RelationshipMakerInterface {
public:
    explicit RelationshipMaker(const Kind& kind) : kind_(kind) {
        // The registry is created inside Instance() on first use, so it exists here whatever the
        // order in which static objects are initialised.
        ZVCacheFactory<RelationshipMakerInterface>::Instance().registerMaker(kind.key, *this);
    }

    // Makes a new object on each call. Sharing is up to the registry, which calls this once for a
    // key and keeps the result.
    std::unique_ptr<Relationship> make() const override {
        return std::make_unique<CataloguedRelationship>(kind_);
    }

private:
    const Kind& kind_;
};

// Constructing the list registers all kinds when the library is loaded. A list builds each maker
// in its own node and never moves it, so the addresses held by the registry stay valid; a vector
// could relocate its elements. If two rows had the same key, the later one would replace the
// earlier.
const std::list<RelationshipMaker> makers(std::begin(catalogue), std::end(catalogue));

} // namespace
} // namespace mdlref
