// What the host can pass to a gateway but a script cannot, for zvhost refuses it on the way in.
#include "host/gateways/Gateways.hpp"
#include "support/Workspace.hpp"

namespace test {
namespace {

using Gateways = Workspace;
using matrix::create;
using namespace std::string_literals;

// Taken as it was, "m\0x" would name the files of "m" wherever the name reaches the system.
TEST_F(Gateways, AModelNameWithAZeroCharacterIsRefusedBeforeAnythingIsWritten) {
    const auto failure = failureOf([] {
        zvsvCallBuiltin(zvcache::varx_unpackZVCacheSIM, 0,
                        {create("top"), create(u"m\0x"s), create(false), create("SIM"), create("gcc")});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, "Zorvel:cache:invalidModelName");
    EXPECT_TRUE(std::filesystem::is_empty(root));
}

} // namespace
} // namespace test
