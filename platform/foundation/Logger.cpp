#include "foundation/Logger.hpp"

#include <boost/core/null_deleter.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_channel_logger.hpp>

namespace foundation::log {
namespace {

namespace blog = boost::log;
using Sink = blog::sinks::synchronous_sink<blog::sinks::text_ostream_backend>;

boost::shared_ptr<Sink> currentSink;

void format(const blog::record_view& record, blog::formatting_ostream& line) {
    line << blog::extract<std::string>("Channel", record) << " [" << blog::extract<int>("Severity", record)
         << "] " << blog::extract<std::string>("Message", record);
}

} // namespace

void set_destination(std::ostream* stream) {
    if (currentSink) {
        blog::core::get()->remove_sink(currentSink);
        currentSink.reset();
    }
    if (stream != nullptr) {
        currentSink = boost::make_shared<Sink>();
        currentSink->locked_backend()->add_stream({stream, boost::null_deleter()});
        currentSink->locked_backend()->auto_flush();
        currentSink->set_formatter(&format);
        blog::core::get()->add_sink(currentSink);
    }
}

bool is_enabled() {
    return currentSink != nullptr;
}

void write_record(std::string_view channel, int severity, const std::string& text) {
    blog::sources::severity_channel_logger<int> logger(blog::keywords::channel = std::string(channel));
    BOOST_LOG_SEV(logger, severity) << text;
}

} // namespace foundation::log
