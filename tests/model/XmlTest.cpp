/*
 * Checks how models and info files go to XML and come back, and how bad input is refused. parse()
 * reads a document into a given model, while infoFileOf() binds a helper to a folder and loads the
 * info file found there. The model tests read a record back into the model it came from or feed
 * damaged documents; the info file tests go through save() and a fresh helper.
 */
#include "modelling/Xml.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace zvcache;
using namespace qx::zero;

using ModelXml = Workspace;
using InfoFile = Workspace;

std::vector<ModelElement> parse(const Model& model, std::string_view document) {
    io::XmlParser parser;
    parser.setTargetModel(model);
    // New identifiers let a document be read into the very model that it was written from, where
    // the old ones are still in use.
    parser.setShouldRemapUuids(true);
    return parser.parseString(document);
}

FileAttributesHelper infoFileOf(const Path& folder, const Model& model = Model::create()) {
    auto helper = FileAttributesHelper::create(model);
    helper->initialize(u(folder));
    return helper;
}

TEST_F(ModelXml, AWorkRecordComesBackWithItsChildrenAndItsReference) {
    // Holds what is easily lost on the way: outer blanks, markup characters, a carriage return,
    // which an XML parser turns into a line feed unless it is written as a character reference,
    // and a character that takes two UTF-16 units.
    const fl::ustring awkward = u" <a & \"b\">\r\n\t😀 ";
    const auto record = ZVCacheInfoRoot::create(Model::create());
    record->setModelName(awkward);
    record->setMode(Modes::CODER_TOP);
    record->getSubModelsMutable().insertAll(std::vector<fl::ustring>{u"", u"sub"});
    record->setFileInfo(infoFileOf(root, record->getModel()));
    record->getFileInfo()->getAttributes()->setPackSuccess(false);
    record->setExtraInformation(Information::create(record->getModel()));
    record->getExtraInformation()->addSupportedMode(Modes::CODER, u"sum", u"cc", u"stf", u"", u"x", true);
    record->setMasterInformation(MasterInformation::create(record->getModel()));
    record->getMasterInformation()->addReleaseAndPlatform(u"r", u"p");

    fl::ustring document;
    io::XmlSerializer().serialize(record->getModel(), io::SerializationOutput::forUTF16String(document));
    const auto copy =
        elementCast<ZVCacheInfoRoot>(parse(record->getModel(), fl::i18n::to_string(document)).at(0));

    EXPECT_NE(copy->identifier(), record->identifier());
    EXPECT_EQ(copy->getModelName(), awkward);
    EXPECT_EQ(copy->getMode(), Modes::CODER_TOP);
    EXPECT_THAT(copy->getSubModels(), ElementsAre(u"", u"sub"));
    // The reference must lead to the attributes made for the copy; resolved by the old identifier,
    // it would lead back to those of the record.
    EXPECT_NE(copy->getFileInfo()->getAttributes(), record->getFileInfo()->getAttributes());
    EXPECT_FALSE(copy->getFileInfo()->getAttributes()->getPackSuccess());
    EXPECT_EQ(copy->getExtraInformation()->getSTFName(Modes::CODER, u"x"), u"stf");
    EXPECT_TRUE(copy->getMasterInformation()->supportsReleaseAndPlatform(u"r", u"p"));
}

TEST_F(ModelXml, ABadDocumentIsRefusedAndLeavesTheModelEmpty) {
    // Elements share the identifier that ends in 1 unless id says otherwise, so two of them side
    // by side make the duplicate that one case needs.
    const auto element = [](const std::string& type, const std::string& content, char id = '1') {
        return "<zvcache." + type + " id='00000000-0000-4000-8000-00000000000" + id + "'>" + content +
               "</zvcache." + type + ">";
    };
    const auto document = [](const std::string& content) { return "<model>" + content + "</model>"; };
    std::string deep;
    // The nesting is 100,000 deep and is not closed, yet UnknownType is expected: the first
    // element named a must be refused as it is met, before depth or missing end tags matter.
    for (int i = 0; i < 100'000; ++i) {
        deep += "<a>";
    }
    writeFile(root / "secret", "secret");
    const std::string usesEntity = document(element("PartInfo", "<origPartName>&e;</origPartName>"));

    // The cut at 70 characters falls into an end tag: the model tag takes 7 and the start tag of
    // PartInfo 60, which leaves three characters of the closing one.
    const std::pair<std::string, std::string> cases[] = {
        {"", "InvalidDocument"},
        {document(element("PartInfo", "")).substr(0, 70), "InvalidDocument"},
        {"<!DOCTYPE model>" + document(""), "InvalidDocument"},
        {"<!DOCTYPE model [<!ENTITY e SYSTEM '" + (root / "secret").string() + "'>]>" + usesEntity,
         "InvalidDocument"},
        {"<model>" + deep, "UnknownType"},
        {document(element("Nothing", "")), "UnknownType"},
        {document(element("Modes", "")), "UnknownType"},
        {document(element("PartInfo", "<colour/>")), "UnknownMember"},
        {document(element("PartInfo", "<origPartName/><origPartName/>")), "InvalidDocument"},
        {document(element("TargetChecksum", "<mode>FAST</mode>")), "UnknownLiteral"},
        {document(element("FileAttributesHelper", "<attributes ref='x'/>")), "InvalidDocument"},
        {document(element("PartInfo", "") + element("PartInfo", "")), "InvalidDocument"},
        {document(element("ZVCacheInfoRoot", "<fileInfo>" + element("FileAttributesHelper", "", '2') +
                                                 element("FileAttributesHelper", "", '3') + "</fileInfo>")),
         "InvalidDocument"},
        {document(element("PartAttributes", "<partMap>" + element("ReleaseMap", "", '2') + "</partMap>")),
         "CannotAddIncompatibleTypes"},
    };
    for (const auto& [text, key] : cases) {
        const auto model = Model::create();
        // A failure after some elements were made must undo them, so the model is checked as well
        // as the message.
        EXPECT_EQ(errorOf([&] { parse(model, text); }), "qx0:messages:" + key) << text.substr(0, 200);
        EXPECT_THAT(model->elements(), IsEmpty());
        // A model that holds elements already gets back to just those.
        const auto holding = Model::create();
        const auto kept = PartInfo::create(holding);
        EXPECT_EQ(errorOf([&] { parse(holding, text); }), "qx0:messages:" + key) << text.substr(0, 200);
        EXPECT_THAT(holding->elements(), ElementsAre(kept));
    }
}

TEST_F(InfoFile, IsFreshUntilSavedAndThenReadBack) {
    const auto helper = infoFileOf(root);
    EXPECT_FALSE(helper->getInfoFileExists());
    EXPECT_TRUE(helper->getAttributes()->getPackSuccess());
    // Binding a helper to a folder writes nothing; the file appears with save().
    EXPECT_TRUE(std::filesystem::is_empty(root));

    helper->getAttributes()->setChecksum(u"sum");
    helper->getAttributes()->setPackSuccess(false);
    helper->save();
    EXPECT_TRUE(helper->getInfoFileExists());
    EXPECT_THAT(readFiles(root), ElementsAre(testing::Key("klvinternal/zorvel_cache.xml")));
    EXPECT_EQ(infoFileOf(root)->getAttributes()->getChecksum(), u"sum");
    EXPECT_FALSE(infoFileOf(root)->getAttributes()->getPackSuccess());
}

TEST_F(InfoFile, FailuresHaveTheirOwnMessages) {
    EXPECT_EQ(errorOf([&] { infoFileOf(root / "gone")->save(); }), "Zorvel:cache:errorWritingInfoFile");
    EXPECT_EQ(errorOf([&] { FileAttributesHelper::create(Model::create())->save(); }),
              "Zorvel:cache:errorWritingInfoFile");
    EXPECT_TRUE(std::filesystem::is_empty(root));

    // Reading happens while the helper is initialized. Well-formed XML is not enough: the last two
    // contents are whole models, but one has no element and the other has one of the wrong type.
    for (const char* content :
         {"", "<model", "<model/>",
          "<model><zvcache.PartInfo id='00000000-0000-4000-8000-000000000001'/></model>"}) {
        writeFile(root / "klvinternal/zorvel_cache.xml", content);
        EXPECT_EQ(errorOf([&] { infoFileOf(root); }), "Zorvel:cache:invalidInfoFile") << content;
    }
}

} // namespace
} // namespace test
