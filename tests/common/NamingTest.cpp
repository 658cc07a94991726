#include "common/ModelRefOPCConvertor.hpp"
#include "common/PackageFile.hpp"
#include "common/PackageNames.hpp"
#include "common/ZVCacheLocalUtils.hpp"
#include "services/Functions.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace mdlref;

using Naming = Workspace;
using HostQueries = Workspace;

TEST_F(Naming, InfoPartsKeepTheNamesThatStoredPackagesHave) {
    const fl::ustring base = u"https://schemas.kelvane.example/zorvel/";
    const fl::ustring type = u"application/vnd.kelvane.zorvel.";
    const zvsvString cache = getPackagedZvsvString();
    const std::pair<fl::ustring, fl::ustring> cases[] = {
        {getSignaturePartRelationship(cache), base + u"zorvelcache/2012/relationships/partSignatures"},
        {getPartInformationPartRelationship(cache), base + u"zorvelcache/2019/relationships/partInformation"},
        {getCurrentFolderBrowserPartRelationship(cache),
         base + u"zorvelcache/2016/relationships/currentFolderBrowser"},
        {getCurrentFolderBrowserPartRelationship(u"x"), base + u"x/2013/relationships/currentFolderBrowser"},
        {getEncryptionPartRelationship(), base + u"protected/2013/relationships/encryptionHashesIVs"},
        {getGraphicalInterfacePartRelationship(), base + u"protected/2012/relationships/graphicalInterface"},
        {getStructuralChecksumPartRelationship(), base + u"protected/2018/relationships/structuralChecksums"},
        {getSignaturePartContentType(cache).toString(), type + u"zorvelcache.partSignatures+xml"},
        {getEncryptionPartContentType().toString(), type + u"protected.encryptionHashesIVs+xml"},
        {fl::ustring(getEncryptionPartName().toString()), u"/info/encryption.xml"},
        {getContentType(u"n", u"", {u"b=1", u"a=2"}, u"c"), type + u"c.n;b=1;a=2"},
        {getModelNameFromFileName(u"models/plant.zvxc"), u"plant"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

// The expected texts were made with sha512sum and base64.
TEST_F(Naming, SignaturesAreTheSaltedDigestThatStoredPackagesHold) {
    writeFile(root / "file", "abc");
    EXPECT_EQ(getHashForFile(u(root / "file"), nullptr),
              u"3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==");
    EXPECT_EQ(ModelRefOPCHelper().getSaltedHashForFile(u(root / "file")),
              u"tH5eLFpOjk3/R0mo+8TZakcvMKw4V3wLC9fxiZwx7wvn435m1qHbVOb1VQKnJfXs21zvOKbwaZIa6VHiDjPevg==");
    for (const Path& unreadable : {root / "missing", root}) {
        EXPECT_EQ(errorOf([&] { getHashForFile(u(unreadable), nullptr); }),
                  "Zorvel:protectedModel:CouldNotReadFile");
    }
}

TEST_F(Naming, AMissingFileIsNeverReportedAsLackingAPermission) {
    const ZVCacheExceptionThrower thrower;
    const fl::ustring file = u(root / "file");
    EXPECT_EQ(errorOf([&] { checkFileWriteProperties(file, thrower); }),
              "Zorvel:cache:unableToFindZorvelCacheFile");
    writeFile(file, "");
    std::filesystem::permissions(file, std::filesystem::perms(0466));
    EXPECT_EQ(errorOf([&] { checkFileReadProperties(file, thrower); }), "");
    EXPECT_EQ(errorOf([&] { checkFileWriteProperties(file, thrower); }), "Zorvel:cache:noWritePermissions");
}

TEST(Convertor, MakesOneDefinitionForEachElement) {
    struct Convertor final : ModelRefOPCConvertor {
        std::unique_ptr<ModelRefOPCPartDefinition> makePartDefinition(const PartDataStore& d) override {
            return std::make_unique<ZVCacheOPCPartDefinition>(d.source, d.dest, d.type, d.purpose,
                                                              d.properties);
        }
        void storeAdditionalRelationshipFields(const vyArray* array, std::size_t index,
                                               RelationshipDataStore& d) override {
            d.additionalFlag = getLogicalFieldValue(array, index, "secret");
        }
        std::unique_ptr<ModelRefOPCRelationshipDefinition>
        makeRelationshipDefinition(const RelationshipDataStore& d) override {
            return std::make_unique<ZVCacheOPCRelationshipDefinition>(d.dest, d.year,
                                                                      d.additionalFlag ? u"hidden" : d.name);
        }
    } convertor;
    using matrix::create;
    const vyArray properties{
        vyArray::Struct{{"key", "value"}, {{create("b"), create("1")}, {create("a"), create("2")}}}};
    const vyArray array{
        vyArray::Struct{{"source", "dest", "type", "purpose", "properties", "year", "name", "secret"},
                        {{create("s1"),
                          create("/d1"),
                          create("t"),
                          create("c"),
                          {},
                          create("2015"),
                          create("n"),
                          create(false)},
                         {create("s2"), create("/d2"), create("t"), create("h"), properties, create("2016"),
                          create("n"), create(true)}}}};

    const auto parts = convertor.convertParts(&array);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_THAT(parts[0]->properties, IsEmpty());
    EXPECT_THAT(parts[1]->properties, ElementsAre(u"b=1", u"a=2"));
    EXPECT_EQ(parts[1]->source + parts[1]->dest + parts[1]->type + parts[1]->purpose, u"s2/d2th");
    EXPECT_EQ(convertor.convertRelationships(&array).at(1)->relationshipType,
              getRelationshipType(u"hidden", u"2016", u"zorvelcache"));
    EXPECT_EQ(errorOf([&] { convertor.convertParts(&properties); }), "VARNIX:array:TypeMismatch");
}

TEST_F(HostQueries, OnlyTheBuildInformationQueryDropsAHostError) {
    const auto fail = [](const vyArray::Cells&) -> vyArray { vyErrMsgId({"host", "refused"}); };
    standin::replaceFunction("Zorvel.fileGenControl", fail);
    standin::replaceFunction("coder.internal.infoVXDPostBuild", fail);
    standin::replaceFunction("Zorvel.packagedmodel.getSimCompiler",
                             [](auto&) { return vyArray{vyArray::Doubles{1}}; });

    EXPECT_EQ(errorOf(zvcache::queryCacheFolder), "host:refused");
    EXPECT_EQ(
        zvcache::queryCoderBuildInfoFile(zvcache::ZVCacheInfoRoot::create(qx::zero::Model::create()), u"QCG"),
        u"");
    EXPECT_EQ(zvcache::querySimCompiler(), u"");
}

TEST_F(HostQueries, FileNamesFollowThePlatformOfTheRecord) {
    const auto record = zvcache::ZVCacheInfoRoot::create(qx::zero::Model::create());
    record->setModelName(u"m");
    record->setPlatform(u"win64");
    record->setCodeGenFolder(u"/code/");
    EXPECT_EQ(zvcache::getVexFileName(record), u"m_sim.dll");
    EXPECT_EQ(zvcache::getCoderTopExecutablePath(record), u"/code/m.exe");

    standin::replaceFunction("vexext", [](auto&) -> vyArray { throw std::logic_error("asked twice"); });
    EXPECT_EQ(zvcache::getVexExtension(u"linux64"), u"so");
    EXPECT_EQ(zvcache::getVexExtension(u"other"), u"");
}

} // namespace
} // namespace test
