/*
 * Pins the metamodel package of zvcache as others rely on it: elements by position, their
 * identifiers, their invokers and the serializers of an enum's literals. package() gives the
 * shared instance, and at() takes an element out of it by position and kind. The last test loads a
 * second package over the first, which destroys the elements of the first, so it runs in a child
 * process.
 */
#include "model/MetaPackageZvCache.hpp"
#include "modelling/PropertySerializer.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using namespace zvcache;
using namespace qx::zero;
using namespace qx::zero::meta;

const MetaPackageZvCache& package() {
    return *MetaPackageZvCache::getInstance();
}

TEST(MetaPackage, PositionsAndIdentifiersAreThoseThatOthersKnow) {
    const auto describe = [](const NamedElement& element) {
        return fl::i18n::to_string(element->getName()) + ' ' + toString(element->identifier());
    };
    EXPECT_EQ(package().size(), 144);
    EXPECT_EQ(describe(package().at<Package>(0)), " ea578d9d-9b42-3db5-8ae1-ffa5e6181a40");
    EXPECT_EQ(describe(package().at<Argument>(9)), "aMode 5c0c7fb1-0f86-3d50-83cd-4eb1558afa2a");
    EXPECT_EQ(describe(package().at<Property>(90)), "mode 62fcb0c9-ae9f-3c94-82f5-426ac9b06bb9");
    EXPECT_EQ(describe(package().at<Enum>(124)), "Modes 526fa8ea-521b-37ef-856c-94bbd4d1e477");
    EXPECT_EQ(ZVCacheInfoRoot::Uuid(), parseUuid("b826fed1-6be2-3b86-8967-0da10c7be051"));
    EXPECT_EQ(package().at<Class>(114), CoderTarget::metaClass()->getSuperclass());
    EXPECT_EQ(package().at<Property>(3)->getIndex(), 4);
    EXPECT_EQ(package().at<Property>(31)->getQualifiedBy(), package().at<Property>(115));
    EXPECT_EQ(MetaRegistry::getInstance()->getType(u"zvcache::Modes"), metaEnumOf(Modes()));
}

TEST(MetaPackage, InvokersReachEvenPrivateOperationsAndSerializersSpellLiterals) {
    const auto master = MasterInformation::create(Model::create());
    const std::vector arguments{Value::of(fl::ustring(u"r")), Value::of(fl::ustring(u"p"))};
    // The same two arguments are asked about before and after the operation at 62 runs, so the
    // change from false to true shows that both invokers reach this object and pass r and p on.
    EXPECT_FALSE(master->invoke(package().at<Operation>(70), arguments).as<bool>());
    master->invoke(package().at<Operation>(62), arguments);
    EXPECT_TRUE(master->invoke(package().at<Operation>(70), arguments).as<bool>());
    EXPECT_EQ(package().at<Operation>(8)->getInvoker(), nullptr);

    for (const auto& [name, text] : {std::pair{"", u"ACCEL"}, {"ID", u"3"}, {"PublicID", u"ACCEL"}}) {
        const auto& serializer =
            PropertySerializerRegistry::getInstance()->getPropertySerializer(metaEnumOf(Modes()), name);
        EXPECT_EQ(serializer.write(Value::of(Modes::ACCEL)), text);
        EXPECT_EQ(serializer.read(text).as<Modes>(), Modes::ACCEL);
        // The text 0 is refused under all three names, so an unknown literal raises an error and
        // does not turn into a default mode.
        EXPECT_EQ(errorOf([&] { serializer.read(u"0"); }), "qx0:messages:UnknownLiteral");
    }
}

// In a process of its own, because it destroys the classes that every other test uses.
TEST(MetaPackageDeathTest, ASecondLoadReplacesTheRootPackageOfTheFirst) {
    const auto reload = [] {
        // Taken before the second load, this handle must test false after it, and its URI must
        // then lead to the new root.
        const Package stale = package().at<Package>(0);
        const MetaPackageZvCache second;
        const MetaRegistry& registry = *MetaRegistry::getInstance();
        const bool replaced = !stale && registry.getRootPackage(stale->getUri()) == second.at<Package>(0) &&
                              registry.getType(u"zvcache.CoderTarget") == second.at<Class>(2);
        // _Exit runs no destructors, so second is not torn down and the status tells only whether
        // the replacement worked.
        std::_Exit(replaced ? 0 : 1);
    };
    EXPECT_EXIT(reload(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace test
