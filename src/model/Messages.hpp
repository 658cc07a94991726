#pragma once

#include "foundation/Message.hpp"

namespace Zorvel::cache {

template <resource_core::Literal Key, class... Arguments>
using Message = resource_core::MessageClass<"Zorvel:cache", Key, Arguments...>;

using errorWritingInfoFile = Message<"errorWritingInfoFile", fl::ustring>;
using invalidInfoFile = Message<"invalidInfoFile", fl::ustring>;

} // namespace Zorvel::cache
