/*
 * Exercises the element model underneath the package information: keyed maps, transactions, change
 * notices, ownership, proxies, references, builders and queries. Each test gets a fresh model with
 * one record and one information element, which stay unconnected until the test sets one into the
 * other. Elements are reached through handles, which turn false once their element is destroyed or
 * its creation is undone, and many checks rest on that. Mistakes are recognized by the ids of the
 * errors they raise.
 */
#include "model/Builders.hpp"
#include "model/Queries.hpp"
#include "modelling/Meta.hpp"
#include "modelling/Storage.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace zvcache;
using namespace qx::zero;

// The same id is expected from a key setter, from an insert that refuses collisions, and from a
// builder with two equal keys.
constexpr const char* keyTaken = "qx0:messages:UniquenessConstraint";

class Elements : public testing::Test {
protected:
    // Must stay the first member: members are initialized in the order of their declaration, and
    // the two below are created in this model.
    Model model = Model::create();
    ZVCacheInfoRoot record = ZVCacheInfoRoot::create(model);
    Information information = Information::create(model);
};

TEST_F(Elements, TheTargetSuffixAloneChoosesWhereAModeIsRecorded) {
    // The arguments after the mode are checksum, compiler, STF name, folder configuration, suffix
    // and the flag for generated code only. An empty suffix files the mode under entries, where
    // the second call takes the place of the first: one entry is left, with the checksum plain.
    information->addSupportedMode(Modes::CODER, u"old", u"cc", u"stf", u"config", u"", true);
    information->addSupportedMode(Modes::CODER, u"plain", u"cc", u"stf", u"config", u"", true);
    information->addSupportedMode(Modes::CODER, u"suffixed", u"xcc", u"stf", u"config", u"x", true);

    EXPECT_EQ(information->getEntries().size(), 1);
    EXPECT_EQ(information->getTargetChecksum(Modes::CODER, u""), u"plain");
    // An entry without a suffix does not give back the flag or the STF name, though both were
    // passed in; the coder target below gives back all of them.
    EXPECT_FALSE(information->getGenCodeOnly(Modes::CODER, u""));
    EXPECT_EQ(information->getSTFName(Modes::CODER, u""), u"");

    // The key of a coder target joins mode and suffix, here CODER and x.
    EXPECT_EQ(information->getCoderTargets().find(u"CODER_x")->getChecksum(), u"suffixed");
    EXPECT_EQ(information->getCompiler(Modes::CODER, u"x"), u"xcc");
    EXPECT_EQ(information->getFolderConfig(Modes::CODER, u"x"), u"config");
    EXPECT_EQ(information->getSTFName(Modes::CODER, u"x"), u"stf");
    EXPECT_TRUE(information->getGenCodeOnly(Modes::CODER, u"x"));

    // Mode and suffix must both match. Asking for something that was never recorded gives false or
    // an empty text, not an error.
    EXPECT_FALSE(information->supportsMode(Modes::CODER_TOP, u"x"));
    EXPECT_EQ(information->getCompiler(Modes::SIM, u""), u"");
}

TEST_F(Elements, AKeySetterRefilesItsElementUnlessTheKeyIsTaken) {
    information->addSupportedMode(Modes::SIM, u"sim", u"", u"", u"", u"", false);
    information->addSupportedMode(Modes::RAPID, u"rapid", u"", u"", u"", u"", false);
    const TargetChecksum target = information->getEntries().find(Modes::SIM);

    // The refused change must leave the element's own mode alone, or it would no longer agree with
    // the key that it is filed under.
    EXPECT_EQ(errorOf([&] { target->setMode(Modes::RAPID); }), keyTaken);
    EXPECT_EQ(target->getMode(), Modes::SIM);
    target->setMode(Modes::ACCEL);
    // The element is now found under its new key, no longer under the old one, and its container
    // has not changed.
    EXPECT_EQ(information->getTargetChecksum(Modes::ACCEL, u""), u"sim");
    EXPECT_FALSE(information->supportsMode(Modes::SIM, u""));
    EXPECT_EQ(target->container(), information);

    const auto rival = TargetChecksum::create(model);
    rival->setMode(Modes::ACCEL);
    auto& entries = information->getEntriesMutable();
    // The three ways to settle a collision, tried with the same rival: refuse raises the error,
    // keepExisting leaves the target in place, and replace files the rival instead. The target
    // that was pushed out lives on without a container.
    EXPECT_EQ(errorOf([&] { entries.insert(rival, CollisionResolution::refuse); }), keyTaken);
    entries.insert(rival, CollisionResolution::keepExisting);
    EXPECT_EQ(entries.find(Modes::ACCEL), target);
    entries.insert(rival, CollisionResolution::replace);
    EXPECT_EQ(entries.find(Modes::ACCEL), rival);
    EXPECT_TRUE(target && !target->container());
}

TEST_F(Elements, AnUncommittedTransactionLeavesNothingBehind) {
    record->setExtraInformation(information);
    record->getSubModelsMutable().insert(u"kept");
    information->addSupportedMode(Modes::SIM, u"kept", u"", u"", u"", u"", false);
    const auto before = model->elements();
    MasterInformation master;
    {
        // The outer transaction is never committed, so leaving the block undoes everything,
        // including what the inner one has committed.
        const auto outer = model->beginTransaction();
        auto inner = model->beginTransaction();
        record->setModelName(u"changed");
        record->getSubModelsMutable().assign(std::vector<fl::ustring>{u"other"});
        // The handle is declared outside the block so that it can be checked afterwards: the undo
        // removes the element, and the handle turns false.
        record->setMasterInformation(master = MasterInformation::create(model));
        information->getEntries().find(Modes::SIM)->setMode(Modes::RAPID);
        inner.commit();
        // Destroying the information after changing its entry makes the undo restore both the
        // element and, inside it, the old key SIM.
        information->destroy();
        EXPECT_FALSE(record->hasExtraInformation());
    }
    EXPECT_EQ(record->getModelName(), u"");
    EXPECT_THAT(record->getSubModels(), ElementsAre(u"kept"));
    EXPECT_FALSE(master || record->hasMasterInformation());
    EXPECT_EQ(record->getExtraInformation(), information);
    EXPECT_EQ(information->container(), record);
    EXPECT_EQ(information->getTargetChecksum(Modes::SIM, u""), u"kept");
    // Compares which elements exist, not their order.
    EXPECT_THAT(model->elements(), testing::UnorderedElementsAreArray(before));
}

// A transaction that made an element keeps none of its old values, but one inside it that changes the element
// must still be able to undo that change.
TEST_F(Elements, ATransactionInsideTheOneThatMadeAnElementUndoesItsChanges) {
    const auto outer = model->beginTransaction();
    const auto entry = PartInfo::create(model);
    entry->setOrigPartName(u"made");
    {
        const auto inner = model->beginTransaction();
        entry->setOrigPartName(u"changed");
    }
    EXPECT_EQ(entry->getOrigPartName(), u"made");
}

TEST_F(Elements, NoticesNameThePropertiesThatReallyChanged) {
    std::vector<std::vector<int>> notices;
    fl::ustring oldName;
    // Keeps the changed property indexes of each notice; oldName is overwritten each time, so it
    // ends with the value from the last notice.
    model->addListener([&](const ModelElement::Impl::Changes& changes) {
        notices.push_back(changes.changedIndexes());
        oldName = changes.getOldValue(ZVCacheInfoRoot::modelName().getProperty()).as<fl::ustring>();
    });
    // Gives no notice, as the expected list shows: it begins with the 11 of the model name set
    // next.
    record->setUnpackReason(UnpackReason::UNPACK_SKIP_MISSING_OPC);
    record->setModelName(u"first");
    record->getRelationshipsMutable().insert(u"key");

    auto transaction = model->beginTransaction();
    // Set and set back within one transaction, the flag has not changed in the end, so the single
    // notice at the commit lists only 11. The index 27 stands for the relationships changed
    // before.
    record->setUnpacked(true);
    record->setUnpacked(false);
    record->setModelName(u"second");
    transaction.commit();
    EXPECT_EQ(notices, (std::vector<std::vector<int>>{{11}, {27}, {11}}));
    EXPECT_EQ(oldName, u"first");
}

TEST_F(Elements, ChildrenStayWhenReplacedAndGoWithTheirOwner) {
    record->setExtraInformation(information);
    const auto second = Information::create(model);
    second->addSupportedMode(Modes::SIM, u"", u"", u"", u"", u"", false);
    const TargetChecksum grandchild = second->getEntries().find(Modes::SIM);
    // Replacing a child detaches it but does not destroy it, so information is still alive at the
    // end of the test.
    record->setExtraInformation(second);
    // A child must belong to the same model as its owner; this one comes from a new model and is
    // refused.
    EXPECT_EQ(errorOf([&] { record->setExtraInformation(Information::create(Model::create())); }),
              "qx0:messages:IncompatibleModel");

    // Destruction runs down the tree: second goes with the record, and the entry inside second
    // goes with it.
    record->destroy();
    EXPECT_FALSE(record || second || grandchild);
    EXPECT_TRUE(information && !information->container());
}

TEST_F(Elements, AHandleOutlivesEveryOtherReferenceToItsModel) {
    record->setExtraInformation(information);
    record->setModelName(u"still here");
    // From here on the information is the only handle left, and it must keep both its model and
    // its container alive.
    model = {};
    record = {};
    information->addSupportedMode(Modes::SIM, u"", u"", u"", u"", u"", false);
    EXPECT_EQ(elementCast<ZVCacheInfoRoot>(information->container())->getModelName(), u"still here");
}

TEST_F(Elements, AProxyRefusesChangesAndResolvesOnceItsElementExists) {
    const Uuid identifier = ElementImpl::generateNewUuid();
    information->convertToProxy(identifier);
    EXPECT_EQ(errorOf([&] { information->setRelease(u""); }), "qx0:messages:CannotModifyProxy");
    EXPECT_EQ(errorOf([&] { information->getEntries(); }), "qx0:messages:CannotModifyProxy");

    record->basicSetExtraInformation(information);
    EXPECT_EQ(record->getExtraInformation(), information);
    // Created under the identifier that the proxy waits for, so the next read of the property
    // gives this element instead of the proxy.
    const auto real = Information::create(model, identifier);
    EXPECT_EQ(record->getExtraInformation(), real);
}

TEST_F(Elements, AReferenceOwnsNothingAndCanBeLetGo) {
    const auto helper = FileAttributesHelper::create(model);
    const auto attributes = FileAttributes::create(model);
    const auto proxy = FileAttributes::create(model);
    proxy->convertToProxy(attributes->identifier());
    helper->setAttributes(proxy);
    // The helper holds only the proxy, yet it counts as referring to the attributes, because the
    // proxy bears their identifier.
    EXPECT_TRUE(helper->inverseContainsProxyTo(attributes, FileAttributesHelper::attributes().getProperty()));

    for (const auto letGo :
         {&ModelElement::Impl::disassociateIncoming, &ModelElement::Impl::convertReferencesToProxies,
          &ModelElement::Impl::basicDisassociateAll}) {
        // Set again in each round, since the previous way of letting go has already cleared it.
        helper->setAttributes(attributes);
        std::invoke(letGo, helper.get());
        EXPECT_FALSE(helper->hasAttributes());
    }
    helper->setAttributes(attributes);
    helper->destroy();
    EXPECT_TRUE(attributes && !attributes->container());
}

TEST_F(Elements, ABuilderMakesAWholeTreeOrNothing) {
    // Builds information with one entry per listed mode. Nothing is checked for equal keys until
    // elements are created from it.
    const auto informationWith = [](std::initializer_list<Modes> modes) {
        auto builder = std::make_unique<Information::Builder>();
        for (const Modes mode : modes) {
            auto target = std::make_unique<CoderTarget::Builder>();
            target->doSetMode(mode);
            builder->doAddEntries(std::move(target));
        }
        return builder;
    };
    ZVCacheInfoRoot::Builder builder(model);
    builder.doSetModelName(u"m");
    // The relationships form a sorted set: b, a, b comes out as a, b.
    builder.doAddRelationships(std::vector<fl::ustring>{u"b", u"a", u"b"});
    builder.doSetExtraInformation(informationWith({Modes::SIM, Modes::RAPID}));
    EXPECT_EQ(errorOf([&] { builder.setOrAdd(ZVCacheInfoRoot::mode().getProperty(), Value::of(true)); }),
              "qx0:messages:CannotCastIncompatibleTypes");

    const ZVCacheInfoRoot built = builder.create();
    EXPECT_EQ(built->getModelName(), u"m");
    EXPECT_EQ(built->getOpcPurpose(), CachePurpose::SIMULATION);
    EXPECT_THAT(built->getRelationships(), ElementsAre(u"a", u"b"));
    EXPECT_TRUE(built->getExtraInformation()->supportsMode(Modes::RAPID, u""));

    // Counted after the first tree was built, so the comparison covers only the failed attempt, in
    // which two SIM entries collide and no element may remain.
    const std::size_t count = model->elements().size();
    EXPECT_EQ(errorOf([&] {
                  record->createIntoExtraInformation(*informationWith({Modes::SIM, Modes::SIM}));
              }),
              keyTaken);
    EXPECT_EQ(model->elements().size(), count);
}

TEST_F(Elements, QueriesFindElementsByTheirProperties) {
    using namespace query;
    // Both targets get the checksum c, so only their class tells them apart in the last query.
    information->addSupportedMode(Modes::CODER, u"c", u"", u"", u"", u"", false);
    information->addSupportedMode(Modes::CODER, u"c", u"", u"stf", u"", u"x", false);
    const ModelElement plain = information->getEntries().find(Modes::CODER);
    const CoderTarget suffixed = information->getCoderTargets().find(u"CODER_x");

    // A query on the base class finds elements of the derived class too; one on CoderTarget finds
    // only the target with the suffix.
    EXPECT_THAT(Query(model).where(TargetChecksum::mode().equals(Modes::CODER)).run(),
                ElementsAre(plain, suffixed));
    EXPECT_THAT(Query(model).where(CoderTarget::mode().equals(Modes::CODER)).run(), ElementsAre(suffixed));
    EXPECT_THAT(Query(model).where(Information::coderTargets().contains(suffixed)).run(),
                ElementsAre(information));

    Query query(model);
    // Exact matching leaves out derived classes, so the coder target is not found despite its
    // equal checksum.
    EXPECT_THAT(TargetChecksum::Constrainables({query, ClassMatchMode::exact}).checksum.equals(u"c").run(),
                ElementsAre(plain));
}

} // namespace
} // namespace test
