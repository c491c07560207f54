/*
 * Loads a saved profile from JSON in one pass, without building a document in memory. The parser's
 * callbacks turn what they receive into tokens, and handleToken feeds these to a state machine
 * whose position, current node and current definition live in myState. Nesting is followed by the
 * state number and the nodes' parent pointers, not by recursion. The tree and the definitions
 * belong to the load state until the profile map closes, when the tree passes to the profile. Stat
 * values name their definition, so the definitions must come before the stats that use them.
 * Loading does not reset the state, so a handle serves one load.
 */
#include "UT_PerfMonJSONHandle.h"

#include "UT_IStream.h"
#include "UT_JSONParser.h"
#include "UT_OpenStringMap.h"
#include "UT_PerfMonProfile.h"
#include "UT_PerfMonStatDefinition.h"
#include "UT_PerfMonStats.h"
#include "UT_PerfMonTypes.h"
#include "UT_StringArray.h"

#include <cstdio>
#include <cstring>
#include <string>

/// What a load has read so far; the tree and the definitions are its own until the profile
/// map closes.
struct ut_PerfMonJSONLoadState
{
    explicit ut_PerfMonJSONLoadState(UT_PerfMonProfile* p) : profile(p) {}
    // Cleans up after a load that stopped halfway. After a complete one both calls find null
    // pointers and do nothing.
    ~ut_PerfMonJSONLoadState()
    {
        freeTree();
        freeDefinitions();
    }

    void freeTree()
    {
        if (!root)
            return;
        // An explicit stack replaces recursion, so a deeply nested file cannot exhaust the call
        // stack here.
        UT_Array<UT_PerfMonStats*> stack;
        stack.append(root);
        while (stack.size() > 0)
        {
            UT_PerfMonStats* n = stack.last();
            stack.removeAt(stack.size() - 1);
            // The children are pushed before the node is deleted, because the list is read from
            // the node. Each node is deleted by this loop alone, so it relies on a node's
            // destructor leaving the children alone.
            for (UT_PerfMonStats* child : n->children())
                stack.append(child);
            delete n;
        }
        root = node = nullptr;
    }

    void freeDefinitions()
    {
        // The name map points into the list: it goes with it.
        definitionsByName.clear();
        // Points into the list as well and would dangle after the deletes below.
        definition = nullptr;
        if (!definitions)
            return;
        for (UT_PerfMonStatDefinition* d : *definitions)
            delete d;
        delete definitions;
        definitions = nullptr;
    }

    // Not owned: the load state never deletes it.
    UT_PerfMonProfile* profile;
    UT_PerfMonStats* root = nullptr;
    // The node whose map is being read. It moves down when a child map opens and back to the
    // parent when that map closes.
    UT_PerfMonStats* node = nullptr;
    // Null until a definitions array begins. An empty array is not null, so it satisfies the check
    // at the end of the profile map.
    UT_Array<UT_PerfMonStatDefinition*>* definitions = nullptr;
    UT_OpenStringMap<UT_PerfMonStatDefinition*> definitionsByName;
    // Set by a stat's key and cleared once its number is stored, so it is only meaningful in
    // states 14 and 21.
    UT_PerfMonStatDefinition* definition = nullptr;
    // The attribute whose value comes next, kept for choosing the setter and for the error
    // messages.
    UT_MutableString key;
    // The thread and frame keys last read; they apply to the stat values in the maps nested below
    // them.
    int32_t thread = -1;
    int32_t frame = -1;
    // Lowest and highest frame seen in the whole tree; both stay -1 when no stat belongs to a
    // frame.
    int32_t firstFrame = -1;
    int32_t lastFrame = -1;
    int32_t state = 0;
};

namespace
{
using Token = ut_PerfMonJSONToken;

/// The white space trimWhitespace removes.
bool isWhite(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/// Reports text as it stands (never as a format) and answers false.
bool fail(UT_JSONParser& parser, const std::string& text)
{
    // The text can hold names from the file, and a percent sign in one must not be read as a
    // conversion.
    parser.reportFatal("%s", text.c_str());
    return false;
}

std::string filled(const char* format, const char* value)
{
    // The format must contain "%s", as the pointer is used unchecked. Only the first one is
    // replaced, and the value goes in as it is; null counts as empty. For example, "'%s' stats
    // attribute cannot be empty." with "name" gives "'name' stats attribute cannot be empty."
    const char* at = std::strstr(format, "%s");
    std::string out(format, at - format);
    out += value ? value : "";
    out += at + 2;
    return out;
}

/// Numbers get their text only when something reads it: a message or the is_diff value.
const UT_MutableString& textOf(Token& token)
{
    // Strings, keys and brackets got their text when the token was made, and a number converted
    // once keeps it. The integer 7 reads "7" and the real 2.5 reads "2.50".
    if (token.text.buffer())
        return token.text;
    if (token.kind == Token::INTEGER)
        token.text.setFromInt(token.intValue);
    else
    {
        // Large enough for any double: the longest has a sign, 309 digits, a point, 2 decimals and
        // the end mark, 314 bytes in all.
        char buffer[400];
        std::snprintf(buffer, sizeof(buffer), "%.2f", token.realValue);
        token.text.assign(buffer);
    }
    return token.text;
}

bool unexpected(UT_JSONParser& parser, Token& token, const char* expectation,
                const char* join = "  ")
{
    // An opening bracket in the wrong place gives "Got unexpected token '['." followed by join and
    // the expectation.
    return fail(parser, filled("Got unexpected token '%s'.", textOf(token).c_str()) + join +
                            expectation);
}

/// A thread or frame key: exactly "0", or any text that reads as a non-zero int32.
bool readKeyNumber(const UT_MutableString& text, int32_t& value)
{
    // A result of 0 alone does not show whether the text was a number, hence the comparison with
    // "0". So "00" is refused, while "-1" is accepted as non-zero.
    value = text.parseInt32();
    return std::strcmp(text.c_str(), "0") == 0 || value != 0;
}

bool isNumber(const Token& token)
{
    return token.kind == Token::INTEGER || token.kind == Token::REAL;
}

double numberOf(const Token& token)
{
    // Callers check isNumber first, since any other kind would fall through to realValue. Integers
    // beyond 2 to the power of 53 may be rounded.
    return token.kind == Token::INTEGER ? double(token.intValue) : token.realValue;
}

const char* checkNode(const UT_PerfMonStats& node, const char*& what)
{
    // The comma operator stores the attribute's name in what and returns the message format, which
    // the caller completes with filled. The first problem found is the one reported.
    if (!node.name())
        return what = "name", "Missing required '%s' stats attribute.";
    if (!*node.name())
        return what = "name", "'%s' stats attribute cannot be empty.";
    // The root is the one node without a parent, and it may do without a path.
    if (node.parent())
    {
        if (!node.path())
            return what = "path", "Missing required '%s' stats attribute.";
        if (!*node.path())
            return what = "path", "'%s' stats attribute cannot be empty.";
    }
    // -1 means that no type was read; state 9 stores only codes of 0 or more.
    if (node.objectType() == -1)
        return what = "type", "Missing required '%s' stats attribute.";
    return nullptr;
}
} // namespace

UT_PerfMonJSONHandle::UT_PerfMonJSONHandle(const char* path, UT_PerfMonProfile* profile)
    : myState(std::make_unique<ut_PerfMonJSONLoadState>(profile))
{
    myPath.assign(path);
}

// Defined here, where the load state is a complete type, because unique_ptr needs that to delete
// it.
UT_PerfMonJSONHandle::~UT_PerfMonJSONHandle() = default;

bool UT_PerfMonJSONHandle::load(UT_StringArray& errors)
{
    UT_IFStream stream(myPath.c_str(), true);
    if (stream.isFailed())
    {
        // The caller's list is emptied on this path too, so it holds just the messages of this
        // call.
        errors.clear();
        errors.append(UT_StringHolder(
            filled("Could not open '%s'.  Please make sure that the file exists.", myPath.c_str())
                .c_str()));
        return false;
    }
    const bool result = loadFromStream(stream, errors);
    stream.close();
    return result;
}

bool UT_PerfMonJSONHandle::loadFromStream(UT_IStream& stream, UT_StringArray& errors)
{
    // The vocabulary's lookups answer -1 until its tables exist.
    UTperfMonBuildNameTables();
    UT_JSONParser parser;
    errors.clear();
    const bool result = parser.parseValue(this, &stream);
    if (!result)
        for (const UT_StringHolder& e : parser.errors())
            errors.append(e);
    // State 22 is reached only through the closing brace of the profile map. Input that ends
    // sooner without a message of its own gets this general one.
    if (myState->state != 22 && errors.size() == 0)
        errors.append(UT_StringHolder("Parse failed.  Profile is incomplete."));
    return result;
}

// --- Tokens ----------------------------------------------------------------------------------------

bool UT_PerfMonJSONHandle::bracket(UT_JSONParser& parser, int32_t kind, const char* text)
{
    // The bracket is kept as text so that an error message can quote it.
    Token token;
    token.kind = kind;
    token.text.assign(text);
    return handleToken(parser, token);
}

bool UT_PerfMonJSONHandle::text(UT_JSONParser& parser, int32_t kind, const char* text,
                                int64_t length)
{
    Token token;
    token.kind = kind;
    // Leading and trailing white space removed, in one copy.
    const char* begin = text ? text : "";
    // A null text must come with length 0, or the end would lie beyond the empty literal. For "
    // box " with length 6, begin moves on by 2 and end back by 1, which leaves the 3 characters
    // "box". An all-blank text becomes empty and then fails the checks for empty names and paths.
    const char* end = begin + length;
    while (begin < end && isWhite(*begin))
        ++begin;
    while (end > begin && isWhite(end[-1]))
        --end;
    token.text.assign(begin, int32_t(end - begin));
    return handleToken(parser, token);
}

bool UT_PerfMonJSONHandle::onNull(UT_JSONParser& parser)
{
    parser.reportFatal("%s", "Got unexpected null token.");
    return true;
}

bool UT_PerfMonJSONHandle::onBool(UT_JSONParser& parser, bool)
{
    // No attribute takes a boolean; is_diff is stored as an integer.
    return fail(parser, "Got unexpected boolean token.");
}

bool UT_PerfMonJSONHandle::onInt(UT_JSONParser& parser, int64_t value)
{
    // The text is left unset for numbers, which spares a conversion for each stat value; textOf
    // makes it on demand.
    Token token;
    token.kind = Token::INTEGER;
    token.intValue = value;
    return handleToken(parser, token);
}

bool UT_PerfMonJSONHandle::onReal(UT_JSONParser& parser, double value)
{
    Token token;
    token.kind = Token::REAL;
    token.realValue = value;
    return handleToken(parser, token);
}

bool UT_PerfMonJSONHandle::onString(UT_JSONParser& parser, const char* s, int64_t length)
{
    return text(parser, Token::STRING, s, length);
}

bool UT_PerfMonJSONHandle::onKey(UT_JSONParser& parser, const char* s, int64_t length)
{
    return text(parser, Token::KEY, s, length);
}

bool UT_PerfMonJSONHandle::onMapBegin(UT_JSONParser& parser)
{
    return bracket(parser, Token::MAP_BEGIN, "{");
}

bool UT_PerfMonJSONHandle::onMapEnd(UT_JSONParser& parser)
{
    return bracket(parser, Token::MAP_END, "}");
}

bool UT_PerfMonJSONHandle::onArrayBegin(UT_JSONParser& parser)
{
    return bracket(parser, Token::ARRAY_BEGIN, "[");
}

bool UT_PerfMonJSONHandle::onArrayEnd(UT_JSONParser& parser)
{
    return bracket(parser, Token::ARRAY_END, "]");
}

// --- The state machine -----------------------------------------------------------------------------

bool UT_PerfMonJSONHandle::handleToken(UT_JSONParser& parser, ut_PerfMonJSONToken& token)
{
    // Each call consumes one token: it either moves to the next state and returns true, or reports
    // an error and returns false with the state unchanged. States 0 to 2 read the profile map, 3
    // to 6 the definitions, 7 to 11 the node tree, 12 to 14 a node's global stats and 15 to 21 its
    // stats by thread and frame; 22 is the end.
    ut_PerfMonJSONLoadState& s = *myState;
    // Read only in branches that have checked for a key or a string, because a number token has no
    // text yet.
    const char* text = token.text.c_str();
    auto next = [&s](int32_t state)
    {
        s.state = state;
        return true;
    };
    switch (s.state)
    {
    case 0:
        if (token.kind == Token::MAP_BEGIN)
            return next(1);
        return unexpected(parser, token, "Expected '{' to begin profile map.");

    // The hub of the profile map: the title, the definitions and the stats all return here when
    // they are done.
    case 1:
        if (token.kind == Token::KEY)
        {
            switch (UTperfMonProfileKeyFromName(text))
            {
            case UT_PERFMON_PROFILE_KEY_STATS: return next(7);
            case UT_PERFMON_PROFILE_KEY_STAT_DEFINITIONS: return next(3);
            case UT_PERFMON_PROFILE_KEY_NAME: s.key.assign(text); return next(2);
            default: return fail(parser, filled("Got unknown profile attribute, '%s'.", text));
            }
        }
        if (token.kind == Token::MAP_END)
        {
            // Required attributes can be checked only at the closing brace, when no more can
            // follow.
            if (!*s.profile->title())
                return fail(parser, filled("'%s' stats attribute cannot be empty.", "name"));
            if (!s.root)
                return fail(parser, filled("Missing required '%s' stats attribute.", "stats"));
            if (!s.definitions)
                return fail(parser,
                            filled("Missing required '%s' stats attribute.", "stat_definitions"));
            // The definitions are deleted right after this call, so the profile must not keep
            // pointers to them.
            s.profile->adoptStats(s.root, *s.definitions, s.firstFrame, s.lastFrame);
            // Without this the load state's destructor would delete the tree that the profile now
            // holds.
            s.root = s.node = nullptr; // the profile owns the tree now
            s.freeDefinitions();
            return next(22);
        }
        return unexpected(parser, token,
                          "Expected map key for profile attribute or '}' to end profile map.");

    case 2:
        if (token.kind == Token::STRING)
        {
            // The title goes to the profile at once, unlike the tree, so it stays there even if
            // the load fails later.
            s.profile->setTitle(text);
            return next(1);
        }
        return fail(parser, filled("Got invalid value type for '%s' profile attribute.  Expected "
                                   "string type.",
                                   s.key.c_str()));

    case 3:
        if (token.kind == Token::ARRAY_BEGIN)
        {
            // A second definitions array replaces the first, names and all.
            s.freeDefinitions();
            s.definitions = new UT_Array<UT_PerfMonStatDefinition*>();
            return next(4);
        }
        return unexpected(parser, token, "Expected '(' to begin the stat definitions array.", " ");

    case 4:
        if (token.kind == Token::MAP_BEGIN)
        {
            // Owned by the list from the start, so an error inside its map still leaves it to
            // freeDefinitions.
            s.definitions->append(new UT_PerfMonStatDefinition());
            return next(5);
        }
        if (token.kind == Token::ARRAY_END)
            return next(1);
        return unexpected(
            parser, token,
            "Expected '{' to begin stat definition or ')' to end stat definitions array.");

    case 5:
        if (token.kind == Token::KEY)
        {
            // Unknown attributes are refused here, so state 6 can rely on a valid key.
            if (UTperfMonStatDefinitionKeyFromName(text) < 0)
                return fail(parser, filled("Got unknown stat definition attribute, '%s'.", text));
            s.key.assign(text);
            return next(6);
        }
        if (token.kind == Token::MAP_END)
        {
            UT_PerfMonStatDefinition* d = s.definitions->last();
            // Name and type are required; a missing category passes.
            if (d->name().length() == 0)
                return fail(parser, filled("'%s' stats attribute cannot be empty.", "name"));
            if (d->type() == -1)
                return fail(parser, filled("Missing required '%s' stats attribute.", "type"));
            // Stats can find the definition only from here on. If two share a name, both stay in
            // the list and the later one answers the lookup.
            s.definitionsByName[d->name()] = d;
            return next(4);
        }
        return unexpected(parser, token,
                          "Expected map key for stat definition attribute or '}' to end stat "
                          "definition map.");

    case 6:
    {
        // The definition that state 4 appended when its map opened.
        UT_PerfMonStatDefinition* d = s.definitions->last();
        const int32_t code = UTperfMonStatDefinitionKeyFromName(s.key.c_str());
        if (code == UT_PERFMON_STAT_DEFINITION_KEY_IS_DIFF)
        {
            // This attribute is an integer, so it is handled before the string check that covers
            // the others. Any non-zero number counts as true.
            if (token.kind != Token::INTEGER)
                return fail(parser, filled("Got invalid value type for '%s' stat definition "
                                           "attribute.  Expected integer type.",
                                           s.key.c_str()));
            d->setIsDiff(textOf(token).parseInt32() != 0);
            return next(5);
        }
        if (token.kind != Token::STRING)
            return fail(parser, filled("Got invalid value type for '%s' stat definition "
                                       "attribute.  Expected string type.",
                                       s.key.c_str()));
        if (code == UT_PERFMON_STAT_DEFINITION_KEY_NAME)
            d->setName(text);
        else if (code == UT_PERFMON_STAT_DEFINITION_KEY_CATEGORY)
        {
            const int32_t category = UTperfMonCategoryFromName(text);
            if (category < 0)
                return fail(parser, filled("Got unknown stat definition category '%s'.", text));
            d->setCategory(category);
        }
        else if (code == UT_PERFMON_STAT_DEFINITION_KEY_TYPE)
        {
            const int32_t type = UTperfMonStatFromName(text);
            if (type < 0)
                return fail(parser, filled("Got unknown stat definition type '%s'.", text));
            d->setType(type);
        }
        return next(5);
    }

    case 7:
        if (token.kind == Token::MAP_BEGIN)
        {
            // A second tree replaces the first.
            s.freeTree();
            // The root gets no parent, and that is how state 8 recognises the end of the whole
            // tree.
            s.root = s.node = new UT_PerfMonStats();
            return next(8);
        }
        return unexpected(parser, token, "Expected '{' to begin root stats map.");

    // The hub of a node's map, for the root and every child alike. Attributes, children and both
    // kinds of stats come back here with s.node unchanged.
    case 8:
        if (token.kind == Token::KEY)
        {
            switch (UTperfMonNodeKeyFromName(text))
            {
            case UT_PERFMON_NODE_KEY_CHILDREN: return next(10);
            case UT_PERFMON_NODE_KEY_GLOBAL_STATS: return next(12);
            case UT_PERFMON_NODE_KEY_STATS: return next(15);
            case UT_PERFMON_NODE_KEY_NAME:
            case UT_PERFMON_NODE_KEY_PATH:
            case UT_PERFMON_NODE_KEY_TYPE:
            case UT_PERFMON_NODE_KEY_ICON: s.key.assign(text); return next(9);
            default: return fail(parser, filled("Got unknown stats attribute, '%s'.", text));
            }
        }
        if (token.kind == Token::MAP_END)
        {
            const char* what = nullptr;
            if (const char* message = checkNode(*s.node, what))
                return fail(parser, filled(message, what));
            // Closing the root returns to the profile map. Closing a child steps up to its parent
            // and into state 11, since the child stood in that parent's children array.
            if (!s.node->parent())
                return next(1);
            s.node = s.node->parent();
            return next(11);
        }
        return unexpected(parser, token,
                          "Expected map key for stats attribute or '}' to end stats map.");

    case 9:
    {
        if (token.kind != Token::STRING)
            return fail(parser, filled("Got invalid value type for '%s' stats attribute.  "
                                       "Expected string type.",
                                       s.key.c_str()));
        // State 8 lets only name, path, type and icon through to here, so the default branch is
        // the icon.
        switch (UTperfMonNodeKeyFromName(s.key.c_str()))
        {
        case UT_PERFMON_NODE_KEY_NAME: s.node->setName(text); break;
        case UT_PERFMON_NODE_KEY_PATH: s.node->setPath(text); break;
        case UT_PERFMON_NODE_KEY_TYPE:
        {
            const int32_t type = UTperfMonObjectTypeFromName(text);
            if (type < 0)
                return fail(parser, filled("Got unknown stats object type '%s'.", text));
            s.node->setObjectType(type);
            break;
        }
        default: s.node->setIcon(text); break;
        }
        return next(8);
    }

    case 10:
        if (token.kind == Token::ARRAY_BEGIN)
            return next(11);
        return unexpected(parser, token, "Expected '[' to begin stats children array.");

    case 11:
        if (token.kind == Token::MAP_BEGIN)
        {
            // The child is linked into the tree before its attributes are read, so freeTree
            // reaches it if the load fails inside its map.
            auto* child = new UT_PerfMonStats();
            child->setParent(s.node);
            s.node->addChild(child);
            s.node = child;
            return next(8);
        }
        // s.node is already the owner of this array, because every child that closed has stepped
        // back up to it.
        if (token.kind == Token::ARRAY_END)
            return next(8);
        return unexpected(
            parser, token,
            "Expected '{' to begin child stats map or ']' to end stats children array.");

    case 12:
        if (token.kind == Token::MAP_BEGIN)
            return next(13);
        return unexpected(parser, token, "Expected '{' to begin global stats map.");

    // Both states read a map from stat names to numbers: 13 the global stats, 20 the stats of one
    // thread and frame. The number is read in the state that follows, 14 or 21.
    case 13:
    case 20:
        if (token.kind == Token::KEY)
        {
            const auto found = s.definitionsByName.find(text);
            if (found == s.definitionsByName.end())
                return fail(parser, filled("Got unknown stat name, '%s' that is not registered "
                                           "with the profile.",
                                           text));
            // The pointer stays valid until the number arrives, as the definitions can be replaced
            // only from the profile map.
            s.definition = found->value();
            return next(s.state + 1);
        }
        // Global stats lead back to the node's map, the others to the frame map around them.
        if (token.kind == Token::MAP_END)
            return next(s.state == 13 ? 8 : 18);
        return unexpected(parser, token,
                          s.state == 13 ? "Expected map key for thread data or '}' to end stats "
                                          "thread map."
                                        : "Expected map key for stats data or '}' to end stats "
                                          "data map.");

    case 14:
        if (!isNumber(token))
            return unexpected(parser, token, "Numerical value expected for stats data.");
        // Global values have no thread or frame and are filed under the definition's name alone.
        s.node->setGlobalStat(s.definition->name(), numberOf(token));
        s.definition = nullptr;
        return next(13);

    // Stats nest as thread, frame, name and number. With {"1": {"24": {"time": 3.5}}} and a
    // definition named "time", state 16 sets the thread to 1, state 18 the frame to 24, state 20
    // finds the definition, and state 21 stores 3.5 for thread 1 and frame 24.
    case 15:
        if (token.kind == Token::MAP_BEGIN)
            return next(16);
        return unexpected(parser, token, "Expected '{' to begin stats thread info map.");

    case 16:
        if (token.kind == Token::KEY)
        {
            int32_t v;
            if (!readKeyNumber(token.text, v))
                return fail(parser, filled("Got invalid thread id, '%s'.", text));
            s.thread = v;
            return next(17);
        }
        if (token.kind == Token::MAP_END)
            return next(8);
        return unexpected(parser, token,
                          "Expected map key for thread data or '}' to end stats thread map.");

    case 17:
        if (token.kind == Token::MAP_BEGIN)
            return next(18);
        return unexpected(parser, token, "Expected '{' to begin stats frame info map.");

    case 18:
        if (token.kind == Token::KEY)
        {
            int32_t v;
            if (!readKeyNumber(token.text, v))
                return fail(parser, filled("Got invalid frame number, '%s'.", text));
            s.frame = v;
            // Frame -1 holds the values of no frame: it takes no part in the range.
            if (v != -1)
            {
                // The first frame needs the extra test, as its start value of -1 would otherwise
                // stay below every frame from 0 up. Frames 5, 3 and 9 in that order give the
                // ranges 5 to 5, 3 to 5 and 3 to 9.
                if (s.firstFrame == -1 || s.firstFrame > v)
                    s.firstFrame = v;
                if (v > s.lastFrame)
                    s.lastFrame = v;
            }
            return next(19);
        }
        // The frame map of one thread is done, and state 16 expects the next thread's key.
        if (token.kind == Token::MAP_END)
            return next(16);
        return unexpected(parser, token,
                          "Expected map key for frame data or '}' to end stats frame map.");

    case 19:
        if (token.kind == Token::MAP_BEGIN)
            return next(20);
        return unexpected(parser, token, "Expected '{' to begin stats data map.");

    case 21:
        if (!isNumber(token))
            return unexpected(parser, token, "Numerical value expected for stats data.");
        // The thread and frame still hold the keys of the enclosing maps, so all the numbers in
        // this map share them.
        s.node->setStatValue(s.definition->name(), s.thread, s.frame, numberOf(token));
        s.definition = nullptr;
        return next(20);

    // Anything after the closing brace of the profile map is an error.
    case 22: return unexpected(parser, token, "No more tokens were expected.");

    // None of the transitions above leads here, since states 0 to 22 all have a case. A new state
    // without one would end up here.
    default: return fail(parser, "Unable to parse file.");
    }
}
