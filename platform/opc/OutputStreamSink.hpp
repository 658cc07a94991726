#pragma once

#include "opc/Streams.hpp"

#include <boost/iostreams/concepts.hpp>

namespace opc {

/// Lets a Boost.Iostreams stream write into a part. The part's own stream still has to be closed.
class OutputStreamSink : public boost::iostreams::sink {
public:
    explicit OutputStreamSink(OutputStream* stream) : stream_(stream) {}

    std::streamsize write(const char* bytes, std::streamsize count) {
        stream_->write({bytes, static_cast<std::size_t>(count)});
        return count;
    }

private:
    OutputStream* stream_;
};

} // namespace opc
