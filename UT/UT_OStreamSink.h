/// UT_OStreamSink: a standard output stream as the sink at the end of a Boost.Iostreams chain.
///
///     boost::iostreams::filtering_ostream chain;
///     chain.push(boost::iostreams::gzip_compressor());
///     chain.push(UT_OStreamSink{&file});
///
/// It takes every byte it is handed, so that a target that fails (a file that did not open, a
/// full disk) loses what comes, as its own state tells, and never leaves the chain waiting for
/// room: a stream pushed directly is retried for as long as it takes nothing.
#pragma once

#include <boost/iostreams/categories.hpp>

#include <ios>
#include <ostream>

struct UT_OStreamSink
{
    typedef char char_type;
    typedef boost::iostreams::sink_tag category;

    std::streamsize write(const char* data, std::streamsize n)
    {
        target->write(data, n);
        return n;
    }

    std::ostream* target;
};
