/// The settings of a configuration package and the entry trees they read from JSON.
///
///     "env": [ {"var": "PATH", "method": "append", "value": ["$QUILLON_PACKAGE_PATH/bin"]},
///              {"MY_TOOL": "on"},
///              {"quillon_version >= '19.0'": "/opt/new", "method": "prepend"} ]
///
/// Each setting turns its JSON value into UT_Package::Entry trees: an entry names a variable (or
/// nothing), holds typed values and nested entries. Texts that hold a comparison are evaluated
/// with the package expression language; conditional objects apply their one value only when
/// their condition holds. Messages go to the package log; the lexer messages of probing a text
/// go to the setting's scratch log, which is dropped whenever the text is taken literally.
#pragma once

#include "UT_Array.h"
#include "UT_PackageLog.h"
#include "UT_PackageValue.h"
#include "UT_StringHolder.h"

#include <cstdint>

class UT_JSONNode;
class UT_JSONNodeMap;

namespace UT_Package
{

class Variables;

struct Entry
{
    bool active = false;
    Log* log = nullptr;
    UT_StringHolder name;
    UT_Array<utils::Value> values;
    int32_t method = 2;
    int32_t type = 2;
    UT_Array<Entry> children;

    /// Stores the name; a search-path name gives type 1, a system path list type 0, any other
    /// name keeps the type.
    static void setName(Entry& entry, const UT_StringHolder& name);
    /// Replaces, in every text value of the tree, the first of patterns found by replacement.
    static void substitute(Entry& entry, const UT_StringArray& patterns, const char* replacement);
    /// Every value of the tree to the variables, nested entries first.
    static void apply(const Entry& entry, Variables& variables);
    /// Copies of every value of the tree, nested entries first.
    static void collectValues(const Entry& entry, UT_Array<utils::Value>& out);
};

/// "var", "method", "value", in this order.
const UT_StringArray& entryKeys();
/// True when text lexes and holds a comparison; lexer messages go to log.
bool isExpression(const char* text, Log* log);
/// 1 for "append", 2 for "prepend", 3 for "replace", 0 for any other text.
int32_t methodFromWord(const char* text);

class Setting
{
public:
    Setting(const UT_StringHolder& key, const UT_JSONNode* json, Log* log);
    virtual ~Setting();
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    virtual void prepare() = 0;
    virtual void parse() = 0;
    /// Replaces "$QUILLON_PACKAGE_PATH" and "${QUILLON_PACKAGE_PATH}" in the text values by the
    /// variable's current value.
    virtual void evaluate();
    virtual void registerPackage(Variables& variables) = 0;
    virtual void process(Variables& variables) = 0;
    virtual void finish() = 0;

    const UT_StringHolder& key() const noexcept { return myKey; }
    const UT_Array<Entry>& entries() const noexcept { return myEntries; }
    Log& scratchLog() noexcept { return myScratchLog; }
    Log* log() const noexcept { return myLog; }
    void setJson(const UT_JSONNode* json) noexcept { myJson = json; }

    UT_Array<utils::Value> collectValues() const;

    // The readers of the JSON forms; E receives what they read.
    void parseBool(const UT_JSONNode& node, Entry& entry);
    void parseInt(const UT_JSONNode& node, Entry& entry);
    void parseReal(const UT_JSONNode& node, Entry& entry);
    void parseText(const UT_JSONNode& node, Entry& entry, bool expressions);
    bool parseMethod(const UT_JSONNode& node, Entry& entry);
    bool parseValue(const UT_JSONNode& node, Entry& entry);
    void parseArray(const UT_JSONNode& node, Entry& entry);
    bool parseObject(const UT_JSONNode& node, Entry& entry);
    bool parseCondition(const UT_JSONNode& node, Entry& entry);
    bool parseEntryKey(const UT_StringHolder& key, const UT_JSONNode& value, Entry& entry,
                       const UT_StringArray& accepted);
    /// The first key of the object, in file order, that is an expression text; null when none.
    UT_StringHolder findConditionKey(const UT_JSONNode& node);

protected:
    /// A new root entry: active, the package log, no name.
    Entry rootEntry() const;
    /// The text of a string node as one literal value of entry (the scratch log dropped).
    void takeLiteral(const UT_JSONNode& node, Entry& entry);
    /// A text, an array or a conditional object into a root entry; a warning "Unsupported
    /// value for: {}" with the key otherwise. A name, when given, names the root entry.
    void parseList(const char* name);

    Log myScratchLog;
    Log* myLog;
    UT_StringHolder myKey;
    const UT_JSONNode* myJson;
    UT_Array<Entry> myEntries;

private:
    /// Reads a "value" form (integer, real, text with expressions, array, object) into entry;
    /// false for a bool or null.
    bool readValueForm(const UT_JSONNode& node, Entry& entry);
    /// Reads an object without entry keys: one entry per key, named after it and holding its
    /// value, appended to parent in file order. False, with parent unchanged, for an object
    /// without keys and for one with a bool or null value.
    bool parseNamedObject(const UT_JSONNodeMap& map, Entry& parent);
};

class Attrib : public Setting
{
public:
    using Setting::Setting;
    void prepare() override {}
    void parse() override;
    void registerPackage(Variables&) override {}
    void process(Variables&) override {}
    void finish() override {}

    void parseFlagText(const UT_JSONNode& node, Entry& entry);
};

class PackagePath : public Attrib
{
public:
    using Attrib::Attrib;
    void parse() override { parseList(nullptr); }
};

class PackageFile : public Attrib
{
public:
    using Attrib::Attrib;
    void parse() override { parseList(nullptr); }
};

class Path : public Setting
{
public:
    using Setting::Setting;
    void prepare() override {}
    void parse() override { parseList("QUILLON_PATH"); }
    void registerPackage(Variables&) override {}
    void process(Variables& variables) override;
    void finish() override {}
};

class Environ : public Setting
{
public:
    using Setting::Setting;
    void prepare() override {}
    void parse() override;
    void registerPackage(Variables&) override {}
    void process(Variables& variables) override;
    void finish() override {}
};

} // namespace UT_Package
