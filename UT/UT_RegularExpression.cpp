#include "UT_RegularExpression.h"

#include <boost/xpressive/xpressive_dynamic.hpp>

#include <cstring>

struct UT_RegularExpression::Compiled
{
    boost::xpressive::cregex expression;
};

UT_RegularExpression::UT_RegularExpression() = default;
UT_RegularExpression::~UT_RegularExpression() = default;

bool UT_RegularExpression::compile(const char* pattern, bool caseSensitive)
{
    namespace rx = boost::xpressive::regex_constants;
    myErrorText.clear();
    if (pattern)
    {
        try
        {
            const rx::syntax_option_type flags = caseSensitive ? rx::ECMAScript : rx::icase;
            auto compiled = std::make_unique<Compiled>();
            compiled->expression = boost::xpressive::cregex::compile(pattern, flags);
            myCompiled = std::move(compiled);
        }
        catch (const boost::xpressive::regex_error& error)
        {
            myErrorText.deepAssign(error.what());
        }
    }
    return isValid();
}

bool UT_RegularExpression::isValid() const
{
    return myCompiled && myCompiled->expression.regex_id() != nullptr;
}

bool UT_RegularExpression::search(const char* text, int64_t start, int64_t end) const
{
    if (!text || !isValid())
        return false;
    const char* stop = end < 0 ? text + std::strlen(text) : text + end;
    const char* first = text + start;
    if (first > stop)
        return false;
    return boost::xpressive::regex_search(first, stop, myCompiled->expression);
}
