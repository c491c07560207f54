/*
 * Turns the JSON values of package keys into trees of entries and feeds those trees to the package
 * variables. Parsing comes first: a value becomes an Entry with a name, a type and a method, and
 * nested arrays and objects become child entries. evaluate then replaces the package folder
 * references in the stored texts; process and collectValues walk the trees as they stand, so they
 * must run after it to see the replaced texts. Whether a condition held is passed back through
 * Entry::active. Trial lexing writes to myScratchLog, which keeps its messages about ordinary
 * texts out of myLog.
 */
#include "UT_PackageSetting.h"

#include "UT_JSONNode.h"
#include "UT_PackageInterpreter.h"
#include "UT_PackageLexer.h"
#include "UT_PackageVariables.h"
#include "UT_ProcessEnv.h"
#include "UT_TextBuffer.h"

#include <cstring>
#include <string>

namespace UT_Package
{

namespace
{

/// The bool an evaluated expression gives: false when it did not reach its end or its value
/// is no bool.
bool ut_evaluatedBool(const char* text, Log* log)
{
    const trex::Result result = trex::evaluate(text, log, false);
    if (result.status != trex::Result::Done)
        return false;
    const bool* value = result.value.get<bool>();
    return value && *value;
}

// The node's text, with null turned into "": callers hand the result to strcmp and std::string,
// neither of which may be given a null pointer.
const char* ut_text(const UT_JSONNode& node)
{
    const char* text = node.stringText();
    return text ? text : "";
}

} // namespace

// --- Entry -----------------------------------------------------------------------------------

void Entry::setName(Entry& entry, const UT_StringHolder& name)
{
    // The type changes only for a path variable and is not set back for an ordinary name, so a
    // second call can keep the type found by the first. parseNamedObject depends on this.
    entry.name = name;
    if (isSearchPathVariable(name.c_str()))
        entry.type = SearchPath;
    else if (isSystemPathVariable(name.c_str()))
        entry.type = SystemPathList;
}

// Walks the whole tree depth first and touches only string values; numbers and bools stay as they
// are. A null replacement counts as an empty text, so the references simply vanish.
void Entry::substitute(Entry& entry, const UT_StringArray& patterns, const char* replacement)
{
    for (int64_t i = 0; i < entry.children.size(); ++i)
        substitute(entry.children[i], patterns, replacement);
    for (int64_t i = 0; i < entry.values.size(); ++i)
    {
        const std::string* text = entry.values[i].get<std::string>();
        if (!text)
            continue;
        // Every pattern of the list is replaced, so that one text may use both forms.
        UT_TextBuffer buffer;
        buffer.append(text->data(), static_cast<int64_t>(text->size()));
        int replaced = 0;
        for (int64_t p = 0; p < patterns.size(); ++p)
            if (const char* pattern = patterns[p].c_str())
                replaced += buffer.replaceText(pattern, replacement ? replacement : "", 0);
        if (replaced)
            entry.values[i] = utils::Value(std::string(buffer.c_str(), buffer.length()));
    }
}

// Each entry adds its values under its own name, type and method. Nothing is looked up in the
// parent, so parsing has to copy down whatever a child should share. The active flag is not tested
// here.
void Entry::apply(const Entry& entry, Variables& variables)
{
    for (int64_t i = 0; i < entry.children.size(); ++i)
        apply(entry.children[i], variables);
    for (int64_t i = 0; i < entry.values.size(); ++i)
        variables.add(entry.name, entry.values[i], entry.type, entry.method);
}

// Uses the same order as apply, children before the entry's own values, and appends to whatever
// out already holds.
void Entry::collectValues(const Entry& entry, UT_Array<utils::Value>& out)
{
    for (int64_t i = 0; i < entry.children.size(); ++i)
        collectValues(entry.children[i], out);
    for (int64_t i = 0; i < entry.values.size(); ++i)
        out.append(entry.values[i]);
}

// The order matters: parseObject tells the keys apart by position. The name comes first because it
// settles the type, and the method comes before the value because the elements of an array value
// copy both from the entry.
const UT_StringArray& entryKeys()
{
    static const UT_StringArray keys = []
    {
        UT_StringArray list;
        list.append(UT_StringHolder("var"));
        list.append(UT_StringHolder("method"));
        list.append(UT_StringHolder("value"));
        return list;
    }();
    return keys;
}

// Only lexes. A text that lexes but does not parse still counts as an expression, and parseText
// then stores false for it rather than the text.
bool isExpression(const char* text, Log* log)
{
    return trex::lexExpression(text, log).status == trex::Result::Done;
}

// The words are matched exactly, case included. 0 stands for a null or unknown word, which
// parseMethod treats as a failure.
int32_t methodFromWord(const char* text)
{
    if (!text)
        return 0;
    if (!std::strcmp(text, "append"))
        return 1;
    if (!std::strcmp(text, "prepend"))
        return 2;
    if (!std::strcmp(text, "replace"))
        return 3;
    return 0;
}

// --- Setting ---------------------------------------------------------------------------------

Setting::Setting(const UT_StringHolder& key, const UT_JSONNode* json, Log* log)
    : myLog(log), myKey(key), myJson(json)
{
}

Setting::~Setting() = default;

void Setting::evaluate()
{
    static const UT_StringArray patterns = []
    {
        UT_StringArray list;
        list.append(UT_StringHolder("$QUILLON_PACKAGE_PATH"));
        list.append(UT_StringHolder("${QUILLON_PACKAGE_PATH}"));
        return list;
    }();
    // The folder is read from the environment at the time of the call, so QUILLON_PACKAGE_PATH
    // must already name this package's folder. Entries parsed later keep their references.
    const char* folder = UTgetEnv("QUILLON_PACKAGE_PATH");
    for (int64_t i = 0; i < myEntries.size(); ++i)
        Entry::substitute(myEntries[i], patterns, folder);
}

UT_Array<utils::Value> Setting::collectValues() const
{
    UT_Array<utils::Value> values;
    for (int64_t i = 0; i < myEntries.size(); ++i)
        Entry::collectValues(myEntries[i], values);
    return values;
}

Entry Setting::rootEntry() const
{
    Entry entry;
    entry.active = true;
    entry.log = myLog;
    return entry;
}

void Setting::takeLiteral(const UT_JSONNode& node, Entry& entry)
{
    entry.values.append(utils::Value(std::string(ut_text(node))));
    // Drops the messages left when the text was tried as an expression; a plain text is no error.
    myScratchLog.clear();
}

void Setting::parseBool(const UT_JSONNode& node, Entry& entry)
{
    entry.values.append(utils::Value(node.toBool()));
    entry.active = true;
}

void Setting::parseInt(const UT_JSONNode& node, Entry& entry)
{
    entry.values.append(utils::Value(node.toInt64()));
    entry.active = true;
}

void Setting::parseReal(const UT_JSONNode& node, Entry& entry)
{
    entry.values.append(utils::Value(node.toDouble()));
    entry.active = true;
}

// With expressions set, a text that lexes is stored as the bool it evaluates to. The value of a
// condition is read with it off, so there even a text that looks like an expression stays a text.
void Setting::parseText(const UT_JSONNode& node, Entry& entry, bool expressions)
{
    const char* text = ut_text(node);
    if (expressions && isExpression(text, &myScratchLog))
        entry.values.append(utils::Value(ut_evaluatedBool(text, myLog)));
    else
        takeLiteral(node, entry);
    entry.active = true;
}

// An unknown word leaves entry.method as it was and makes the entry inactive.
bool Setting::parseMethod(const UT_JSONNode& node, Entry& entry)
{
    const int32_t method = methodFromWord(ut_text(node));
    if (method)
    {
        entry.method = method;
        entry.active = true;
        return true;
    }
    if (myLog)
        myLog->warning("Unsupported method value: {}", ut_text(node));
    entry.active = false;
    return false;
}

// The result says only whether the node's kind is accepted: a map answers true even when
// parseObject got nothing from it. Bools are refused here; they are read by parseBool, for flags
// and for the values of conditions.
bool Setting::readValueForm(const UT_JSONNode& node, Entry& entry)
{
    switch (node.kind())
    {
    case UT_JSONNode::KIND_INT: parseInt(node, entry); return true;
    case UT_JSONNode::KIND_REAL: parseReal(node, entry); return true;
    case UT_JSONNode::KIND_STRING: parseText(node, entry, true); return true;
    case UT_JSONNode::KIND_ARRAY: parseArray(node, entry); return true;
    case UT_JSONNode::KIND_MAP: parseObject(node, entry); return true;
    default: return false;
    }
}

bool Setting::parseValue(const UT_JSONNode& node, Entry& entry)
{
    return readValueForm(node, entry);
}

void Setting::parseArray(const UT_JSONNode& node, Entry& entry)
{
    // An array makes even an ordinary variable a list. This has to happen before the loop, since
    // each child copies the type.
    if (entry.type == Plain)
        entry.type = isSearchPathVariable(entry.name.c_str()) ? SearchPath : SystemPathList;
    const UT_JSONNodeArray* array = node.asArray();
    if (!array)
        return;
    for (int64_t i = 0; i < array->size(); ++i)
    {
        const UT_JSONNode& element = *array->at(i);
        Entry child;
        child.active = true;
        child.log = myLog;
        child.name = entry.name;
        child.type = entry.type;
        child.method = entry.method;
        // Strings inside an array stay literal and are not evaluated, unlike a string that is the
        // whole value.
        if (element.kind() == UT_JSONNode::KIND_STRING)
            takeLiteral(element, child);
        else if (element.kind() == UT_JSONNode::KIND_MAP)
        {
            // The child comes back inactive when its condition did not hold or nothing in the
            // object could be read; such an element is left out without ending the array.
            parseObject(element, child);
            if (!child.active)
                continue;
        }
        else
        {
            if (myLog)
                myLog->warning("Unsupported value for: {}", child.name);
            continue;
        }
        entry.active = true;
        // The method carries over to the following elements: after {"method": "prepend", "value":
        // 1}, entry.method is 2, so a plain string that comes next is prepended as well.
        entry.method = child.method;
        entry.children.append(std::move(child));
    }
}

// Tries three readings in turn: a condition, an entry object with "var", "method" or "value", and
// finally an object whose keys are variable names.
bool Setting::parseObject(const UT_JSONNode& node, Entry& parent)
{
    // For an object without a condition key this also switches the parent off. It becomes active
    // again only when one of the later readings succeeds.
    if (parseCondition(node, parent))
        return true;
    const UT_JSONNodeMap* map = node.asMap();
    if (!map)
        return false;

    // Starts with the parent's name, so that an object without "var" adds to the variable it is
    // nested under.
    Entry entry;
    entry.log = myLog;
    Entry::setName(entry, parent.name);

    static const UT_StringArray accepted = []
    {
        UT_StringArray list;
        list.append(UT_StringHolder("method"));
        list.append(UT_StringHolder("value"));
        return list;
    }();

    bool entryObject = false;
    const UT_StringArray& keys = entryKeys();
    for (int64_t k = 0; k < keys.size(); ++k)
    {
        const UT_StringHolder& key = keys[k];
        const UT_JSONNode* value = map->find(key);
        if (!value)
            continue;
        bool failed = false;
        if (k == 0) // "var"
        {
            if (value->kind() == UT_JSONNode::KIND_STRING)
                Entry::setName(entry, UT_StringHolder(ut_text(*value)));
            else
            {
                if (myLog)
                    myLog->warning("Unsupported value for: {}", "var");
                failed = true;
            }
        }
        else if (k == 1) // "method"
        {
            // A method that is no string is passed over without a warning; the entry keeps its
            // default method.
            if (value->kind() == UT_JSONNode::KIND_STRING)
                failed = !parseMethod(*value, entry);
        }
        else if (!readValueForm(*value, entry)) // "value"
        {
            if (myLog)
                myLog->warning("Unsupported value for: {}", "value");
            failed = true;
        }

        if (!failed)
        {
            // The search for a condition lexed the object's keys, and a string value may have been
            // lexed too; those messages no longer matter.
            myScratchLog.clear();
            entryObject = true;
        }
        else if (parseEntryKey(key, *value, entry, accepted))
            entryObject = true;
    }

    if (!entryObject)
        return parseNamedObject(*map, parent);

    // Also set when the value was a condition that did not hold. The entry then has neither values
    // nor children, so apply adds nothing for it.
    entry.active = true;
    parent.active = true;
    // Copied before the entry is moved away; parseArray reads it from the parent to pass it on to
    // later elements.
    parent.method = entry.method;
    parent.children.append(std::move(entry));
    return true;
}

bool Setting::parseNamedObject(const UT_JSONNodeMap& map, Entry& parent)
{
    if (map.size() == 0)
        return false;
    // Every key names a variable of its own and takes its own value, each entry made as the
    // entry of an entry object would be. Nothing reaches the parent until every value was read.
    UT_Array<Entry> named;
    // The keys in file order, each from its node (keyAt): a search of the index for each
    // position would walk all of it every time.
    for (int64_t i = 0; i < map.size(); ++i)
    {
        const ut_JSONKeyAlias key = map.keyAt(i);
        Entry entry;
        entry.log = myLog;
        // The first call is for the type, the second for the name: under a path variable, an
        // ordinary key keeps the path type of the parent's name.
        Entry::setName(entry, parent.name);
        Entry::setName(entry, key.holder());
        if (!readValueForm(*map.at(i), entry))
        {
            if (myLog)
                myLog->warning("Unsupported value for: {}", key.holder());
            // One unreadable value drops the whole object: {"FOO": 1, "BAR": true} adds neither
            // variable, because readValueForm refuses the bool.
            return false;
        }
        myScratchLog.clear();
        entry.active = true;
        named.append(std::move(entry));
    }

    parent.active = true;
    // There is a last entry here, since an empty map has already returned.
    parent.method = named.last().method;
    for (int64_t i = 0; i < named.size(); ++i)
        parent.children.append(std::move(named[i]));
    return true;
}

// When the result is true the object was a condition, and entry.active tells whether it held. The
// value and the method go into entry itself, not into a child: if the condition holds,
// {"quillon_os == 'a'": 5, "method": "prepend"} gives entry the value 5 and method 2.
bool Setting::parseCondition(const UT_JSONNode& node, Entry& entry)
{
    // The first key in file order that lexes is the condition; any later ones are not evaluated.
    const UT_StringHolder key = findConditionKey(node); // an empty text never lexes as one
    if (key.length() == 0)
    {
        entry.active = false;
        return false;
    }
    const trex::Result result = trex::evaluate(key.c_str(), myLog, false);
    if (result.status != trex::Result::Done)
    {
        // An expression that fails to evaluate still makes the object a condition, so the caller
        // does not go on to read its key as a variable name.
        entry.active = false;
        return true;
    }
    // A result that is no bool counts as not holding.
    const bool* holds = result.value.get<bool>();
    entry.active = holds && *holds;
    if (!entry.active)
        return true;

    // Not null: findConditionKey finds a key only in a map. For the same reason the lookup of key
    // below always has a result.
    const UT_JSONNodeMap* map = node.asMap();
    if (const UT_JSONNode* method = map->find(UT_StringHolder("method")))
        if (method->kind() == UT_JSONNode::KIND_STRING && !parseMethod(*method, entry))
        {
            entry.active = false;
            return true;
        }

    const UT_JSONNode& value = *map->find(key);
    switch (value.kind())
    {
    case UT_JSONNode::KIND_STRING: parseText(value, entry, false); break;
    case UT_JSONNode::KIND_INT: parseInt(value, entry); break;
    case UT_JSONNode::KIND_REAL: parseReal(value, entry); break;
    case UT_JSONNode::KIND_BOOL: parseBool(value, entry); break;
    default:
        if (myLog)
            myLog->warning("Unrecoverable error for rule: {}", key);
        entry.active = false;
        return false;
    }
    return true;
}

// True when the key is in accepted and its value could be read into entry. parseObject leaves
// "var" out of accepted, so a rejected name is not tried again.
bool Setting::parseEntryKey(const UT_StringHolder& key, const UT_JSONNode& value, Entry& entry,
                            const UT_StringArray& accepted)
{
    if (accepted.find(key) < 0)
        return false;
    const char* name = key.c_str();
    if (!std::strcmp(name, "var"))
    {
        if (value.kind() != UT_JSONNode::KIND_STRING)
        {
            if (myLog)
                myLog->warning("Unsupported value for: {}", "var");
            return false;
        }
        entry.name = UT_StringHolder(ut_text(value));
    }
    else if (!std::strcmp(name, "method"))
    {
        if (value.kind() == UT_JSONNode::KIND_STRING && !parseMethod(value, entry))
            return false;
    }
    else if (!std::strcmp(name, "value"))
    {
        if (!parseValue(value, entry))
        {
            if (myLog)
                myLog->warning("Unsupported value for: {}", "value");
            return false;
        }
    }
    myScratchLog.clear();
    return true;
}

// Answers an empty text when the node is no map or none of its keys lexes. Keys are only lexed
// here; parseCondition does the evaluation.
UT_StringHolder Setting::findConditionKey(const UT_JSONNode& node)
{
    const UT_JSONNodeMap* map = node.asMap();
    if (!map)
        return UT_StringHolder();
    for (int64_t i = 0; i < map->size(); ++i)
    {
        const ut_JSONKeyAlias key = map->keyAt(i); // from the node, as in parseObject
        if (trex::lexExpression(key.holder().c_str(), &myScratchLog).status == trex::Result::Done)
            return key.holder();
    }
    return UT_StringHolder();
}

// A null name leaves the entry unnamed. A string is taken literally, and an array is added even
// when none of its elements was kept.
void Setting::parseList(const char* name)
{
    if (!myJson)
        return;
    Entry entry = rootEntry();
    if (name)
        Entry::setName(entry, UT_StringHolder(name));
    switch (myJson->kind())
    {
    case UT_JSONNode::KIND_STRING:
        takeLiteral(*myJson, entry);
        myEntries.append(std::move(entry));
        return;
    case UT_JSONNode::KIND_ARRAY:
        parseArray(*myJson, entry);
        myEntries.append(std::move(entry));
        return;
    case UT_JSONNode::KIND_MAP:
        // The result can be ignored: the entry starts active, and parseCondition switches it off
        // both for an object without a condition and for a condition that does not hold.
        parseCondition(*myJson, entry);
        if (entry.active)
            myEntries.append(std::move(entry));
        return;
    default:
        if (myLog)
            myLog->warning("Unsupported value for: {}", myKey);
        return;
    }
}

// --- The setting classes ---------------------------------------------------------------------

void Attrib::parseFlagText(const UT_JSONNode& node, Entry& entry)
{
    const char* text = ut_text(node);
    if (isExpression(text, &myScratchLog))
    {
        entry.values.append(utils::Value(ut_evaluatedBool(text, myLog)));
        entry.active = true;
        return;
    }
    // A text that is no expression leaves an inactive entry with an empty string. parse appends it
    // all the same, so the key counts as read and gives no warning, but its value is not a bool.
    entry.values.append(utils::Value(std::string()));
    entry.active = false;
    myScratchLog.clear();
}

// The key decides which kinds are accepted: "process_order" takes only an integer, the three flags
// take a bool, a text or a condition, and an unlisted key takes whatever parseValue accepts.
void Attrib::parse()
{
    if (!myJson)
        return;
    const UT_JSONNode& json = *myJson;
    const int64_t before = myEntries.size();
    // strcmp needs a text, so a null key becomes "" and is handled like any unlisted key.
    const char* key = myKey.c_str() ? myKey.c_str() : "";
    Entry entry = rootEntry();
    const int32_t kind = json.kind();

    if (!std::strcmp(key, "requires") || !std::strcmp(key, "recommends"))
    {
        if (kind == UT_JSONNode::KIND_STRING)
        {
            takeLiteral(json, entry);
            myEntries.append(std::move(entry));
        }
        else if (kind == UT_JSONNode::KIND_MAP)
        {
            parseCondition(json, entry);
            if (entry.active)
                myEntries.append(std::move(entry));
        }
        else if (kind == UT_JSONNode::KIND_ARRAY)
        {
            // The children copy this name, and parseArray puts it into its warning about an
            // unsupported element.
            Entry::setName(entry, myKey);
            parseArray(json, entry);
            myEntries.append(std::move(entry));
        }
    }
    else if (!std::strcmp(key, "enable") || !std::strcmp(key, "load_package_once") ||
             !std::strcmp(key, "show"))
    {
        if (kind == UT_JSONNode::KIND_BOOL)
        {
            parseBool(json, entry);
            myEntries.append(std::move(entry));
        }
        else if (kind == UT_JSONNode::KIND_STRING)
        {
            parseFlagText(json, entry);
            myEntries.append(std::move(entry));
        }
        else if (kind == UT_JSONNode::KIND_MAP)
        {
            parseCondition(json, entry);
            if (entry.active)
                myEntries.append(std::move(entry));
        }
    }
    else if (!std::strcmp(key, "process_order"))
    {
        if (kind == UT_JSONNode::KIND_INT)
        {
            parseInt(json, entry);
            myEntries.append(std::move(entry));
        }
    }
    else if (parseValue(json, entry))
        myEntries.append(std::move(entry));

    // Nothing was appended, so the value gave no entry. The warning is held back when the log
    // already has errors.
    if (myEntries.size() == before && myLog && !myLog->hasErrors())
        myLog->warning("Unsupported value for {}", myKey);
}

// Neither this nor Entry::apply looks at the active flag, so an entry that must not count has to
// be kept out of myEntries during parsing, as parseList does for maps.
void Path::process(Variables& variables)
{
    for (int64_t i = 0; i < myEntries.size(); ++i)
        Entry::apply(myEntries[i], variables);
}

void Environ::parse()
{
    if (!myJson)
        return;
    if (myJson->kind() != UT_JSONNode::KIND_ARRAY)
    {
        if (myLog)
            myLog->warning("Unsupported value for: {}", "env");
        return;
    }
    // The root has no name of its own; the variables are named by the objects inside the array.
    Entry entry = rootEntry();
    parseArray(*myJson, entry);
    myEntries.append(std::move(entry));
}

void Environ::process(Variables& variables)
{
    if (myEntries.size() == 0)
        return;
    // parse appends a single root with one child per kept element, in file order. For [{"FOO": 1},
    // {"var": "BAR", "value": 2}] the root has two children, each holding one named entry, and
    // apply descends to add FOO first and then BAR.
    const Entry& root = myEntries[0];
    for (int64_t i = 0; i < root.children.size(); ++i)
        Entry::apply(root.children[i], variables);
}

} // namespace UT_Package
