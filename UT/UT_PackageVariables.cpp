/*
 * Keeps the variables that packages set and expands them into the process environment. add gives
 * an accepted new name a slot in myValues; later values overwrite a plain text or join a list
 * through applyMethod. resolve walks the references between the stored texts to find an order that
 * puts referenced variables first, leaves circular ones out, and writes the expanded texts to both
 * the slots and the environment. report logs the errors and names that resolve gathered, so it has
 * to run after it. reset drops all of this state together.
 */
#include "UT_PackageVariables.h"

#include "UT_MutableString.h"
#include "UT_PackageExpand.h"
#include "UT_PackageLog.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_SearchPath.h"
#include "UT_TextBuffer.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace UT_Package
{

namespace
{

const NameSet& ut_systemPathNames()
{
    static const NameSet names{UT_StringHolder("PATH"), UT_StringHolder("PYTHONPATH"),
                               UT_StringHolder("PXR_PLUGINPATH_NAME")};
    return names;
}

const NameSet& ut_searchPathNames()
{
    // Built once, on the first call, from the fixed name and the search path table; kinds for
    // which the table has no variable name are passed over.
    static const NameSet names = []
    {
        NameSet set;
        set.insert(UT_StringHolder("QUILLON_PATH"));
        for (int kind = 0; kind < UT_SearchPath::theKindCount; ++kind)
            if (const char* name = UT_SearchPath::variableName(kind))
                set.insert(UT_StringHolder(name));
        return set;
    }();
    return names;
}

const NameSet& ut_unsupportedNames()
{
    static const NameSet names{UT_StringHolder("QUILLON_PARM_DS_PATH"),
                               UT_StringHolder("QUILLON_DESKTOP_PATH"),
                               UT_StringHolder("QUILLON_RI_TEXTUREPATH")};
    return names;
}

bool ut_inSet(const NameSet& set, const char* name)
{
    return set.find(UT_StringHolder(name ? name : "")) != set.end();
}

/// Calls visit for every non-empty entry of text between separators.
template <typename Visit> void ut_forEachEntry(const char* text, char separator, Visit visit)
{
    // The terminator is handled like a separator, so a last entry without a trailing separator is
    // still visited, while "a;;b;" gives just "a" and "b". The pointer given to visit is not
    // zero-terminated at the entry's end, so visitors must use the length.
    if (!text)
        return;
    const char* start = text;
    for (const char* p = text;; ++p)
    {
        if (*p == separator || *p == '\0')
        {
            if (p > start)
                visit(start, p - start);
            if (*p == '\0')
                return;
            start = p + 1;
        }
    }
}

/// The text expanded with the package expansion and normalised entry by entry. System path
/// lists split at ':'; the other types at ';' (search-path mode for search paths).
UT_StringHolder ut_expandList(const char* text, int32_t type)
{
    if (type != SystemPathList)
    {
        UT_MutableString copy(text ? text : "", true);
        expandAndNormalize(copy, type == SearchPath);
        return UT_StringHolder(copy.c_str());
    }
    // Expansion comes before the split because one reference can expand to a whole list, whose
    // entries then each need normalising.
    const UT_StringHolder expanded = expand(text, false);
    UT_TextBuffer joined;
    UT_MutableString path;
    bool first = true;
    ut_forEachEntry(expanded.c_str(), ':',
                    [&](const char* entry, int64_t length)
                    {
                        path.assign(std::string(entry, length).c_str());
                        UTnormalizePath(path);
                        if (!first)
                            joined.append(':');
                        joined.append(path.c_str(), path.length());
                        first = false;
                    });
    return UT_StringHolder(joined.c_str());
}

bool ut_sameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

// Folds the case of text alone, so upperWord must be given in upper case to match at all.
bool ut_containsFolded(const char* text, const char* upperWord)
{
    const size_t n = std::strlen(upperWord);
    for (const char* p = text; *p; ++p)
    {
        size_t i = 0;
        while (i < n && p[i] &&
               std::toupper(static_cast<unsigned char>(p[i])) == static_cast<unsigned char>(upperWord[i]))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

/// A URL with a user part: "scheme://" then '@' before the next '/'.
bool ut_hasUrlUser(const char* value)
{
    // Goes on to later "://" marks, since one value can list several URLs. Stopping at '/' keeps
    // an '@' inside a URL's path from counting as a user part.
    for (const char* p = std::strstr(value, "://"); p; p = std::strstr(p + 3, "://"))
    {
        for (const char* q = p + 3; *q && *q != '/' && *q != ';' && *q != ' '; ++q)
            if (*q == '@')
                return true;
    }
    return false;
}

/// What the reference walk of one text shares with its lookup callback.
struct ut_ReferenceWalk
{
    Variables* variables;
    const UT_StringHolder* current;
    NameGraph* graph;
    NameGraph* cycles;
    UT_StringArray* unresolved;
    bool cycleMark = false;
};

/// Whether current is reached from the names of start through the graph.
bool ut_reaches(const NameGraph& graph, const UT_StringHolder& current, const NameSet& start)
{
    // The visited set ends the search even when the graph holds a loop that does not pass through
    // current.
    NameSet visited;
    std::vector<UT_StringHolder> pending(start.begin(), start.end());
    while (!pending.empty())
    {
        UT_StringHolder name = std::move(pending.back());
        pending.pop_back();
        if (name == current)
            return true;
        if (!visited.insert(name).second)
            continue;
        const auto it = graph.find(name);
        if (it != graph.end())
            for (const UT_StringHolder& next : it->second)
                if (!visited.count(next))
                    pending.push_back(next);
    }
    return false;
}

// Lookup callback for the text expansion: it records an edge from the current variable to the
// referenced one, looks for a cycle, and notes names that the environment does not define. With A
// = "${B}" and B = "${A}", both unset, walking A records A to B; walking B then adds B to A,
// reaches B again through A, and stores the cycle under B.
const char* ut_noteReference(const char* reference, void* userData)
{
    ut_ReferenceWalk& walk = *static_cast<ut_ReferenceWalk*>(userData);
    if (!reference)
        return nullptr;
    // "${N-default}" refers to N.
    const char* dash = std::strchr(reference, '-');
    const UT_StringHolder name =
        dash ? UT_StringHolder(reference, dash - reference) : UT_StringHolder(reference);
    // A variable that refers to itself, as in extending its own list, gets no edge and so does not
    // count as a cycle.
    if (name == *walk.current)
        return nullptr;

    NameSet& referenced = (*walk.graph)[*walk.current];
    referenced.insert(name);
    walk.cycleMark = false;
    // The graph has entries just for variables whose own references were walked. A name without
    // one cannot lead back yet; the cycle shows up when that name is walked in turn.
    if (walk.graph->count(name) && ut_reaches(*walk.graph, *walk.current, referenced))
    {
        (*walk.cycles)[*walk.current].insert(name);
        walk.cycleMark = true;
        return nullptr;
    }
    // Names with an environment value need no further walk. The others are noted once each, and
    // collectReferences looks them up among the package variables.
    const char* value = UTgetEnv(name.c_str());
    if (!value && walk.unresolved->find(name) < 0)
        walk.unresolved->append(name);
    return value;
}

} // namespace

char listSeparatorFor(int32_t type) noexcept
{
    return type == SystemPathList ? ':' : ';';
}

// The pointer leads into myVariables, so it must not be kept across reset or the removal of that
// name.
const VariableInfo* Variables::find(const UT_StringHolder& name) const
{
    const auto it = myVariables.find(name);
    return it == myVariables.end() ? nullptr : &it->second;
}

UT_StringHolder Variables::slotName(int32_t slot) const
{
    const auto it = mySlotNames.find(slot);
    return it == mySlotNames.end() ? UT_StringHolder() : it->second;
}

// Slots are indices into myValues, and add takes its size as the next slot. The values, variables
// and slot names therefore have to be cleared together, or old entries would point at new texts.
void Variables::reset()
{
    myValues.clear();
    myVariables.clear();
    mySlotNames.clear();
    myRegisteredPackages.clear();
    myPackageFolders.clear();
    myUnsupported.clear();
    myErrors.clear();
    myResolved.clear();
}

// Stores one value for a name. A name that is already known keeps the type of its first add, and
// the type passed later is ignored. A plain variable is overwritten whatever the method; a list
// goes through applyMethod, and method 1 or 2 ends there without a warning or a history entry.
void Variables::add(const UT_StringHolder& name, const utils::Value& value, int32_t type,
                    int32_t method)
{
    UT_TextBuffer text;
    utils::Value::toText(value, text);
    const UT_StringHolder newText(text.c_str());
    // Index of the most recently added package folder, or -1 when there is none yet.
    const int32_t package = static_cast<int32_t>(myPackageFolders.size()) - 1;

    const auto it = myVariables.find(name);
    if (it != myVariables.end())
    {
        VariableInfo& info = it->second;
        // A copy, taken before the slot changes, because both the comparison and the history below
        // need the previous text.
        const UT_StringHolder oldText = myValues[info.slot];
        if (info.type == Plain)
            myValues[info.slot] = newText;
        else
        {
            applyMethod(name, value, method, info.slot);
            if (method != 3)
                return;
        }
        if (!ut_sameText(oldText.c_str(), newText.c_str()))
        {
            if (myLog)
            {
                UT_TextBuffer message;
                message.appendFormatted("var {} overwritten with {}", name, newText);
                myLog->add(Log::theWarningKey, message.c_str());
            }
            // resolve applies these older texts to the environment before the current one, so a
            // new value that refers to its own name can still pick up the old value.
            if (oldText.length() > 0)
                info.history.append(oldText);
        }
        return;
    }

    if (isUnsupportedVariable(name.c_str()))
    {
        // insert reports whether the name is new to the set, which limits the warning to one per
        // name until reset.
        if (myUnsupported.insert(name).second && myLog)
            myLog->warning("Unsupported var {}", name);
        return;
    }

    // The slot number is the size before the append, so it must be taken before either append
    // below.
    const int32_t slot = static_cast<int32_t>(myValues.size());
    if (type == Plain)
    {
        myValues.append(newText);
        myVariables.emplace(name, VariableInfo{Plain, slot, package, {}});
        mySlotNames.emplace(slot, name);
        return;
    }
    myValues.append(UT_StringHolder());
    // The type goes in first, so that applyMethod joins with the type's separator.
    auto placed = myVariables.emplace(name, VariableInfo{type, slot, package, {}}).first;
    // Naming the slot waits for success. After a failure the appended empty slot stays in myValues
    // without a name, and resolve skips it; removing it is not needed to keep other slot numbers
    // valid.
    if (applyMethod(name, value, method, slot))
        mySlotNames.emplace(slot, name);
    else
        myVariables.erase(placed);
}

// Joins a text to the list in slot and returns whether the slot changed. A value that is not a
// text is logged and refused, and a text already present as an entry leaves the list as it is.
bool Variables::applyMethod(const UT_StringHolder& name, const utils::Value& value,
                            int32_t method, int32_t slot)
{
    const std::string* text = value.get<std::string>();
    if (!text)
    {
        UT_TextBuffer shown;
        utils::Value::toText(value, shown);
        if (myLog)
        {
            UT_TextBuffer message;
            message.appendFormatted("Wrong value {} for var {}", shown.c_str(), name);
            myLog->add(Log::theWarningKey, message.c_str());
        }
        return false;
    }
    if (slot < 0 || slot >= myValues.size())
        return false;

    // add has stored the variable before calling, so its type decides the separator; the guess
    // from the name covers callers with a name not stored yet.
    const VariableInfo* info = find(name);
    const int32_t type = info ? info->type
                              : (isSystemPathVariable(name.c_str()) ? SystemPathList : SearchPath);
    const char separator = listSeparatorFor(type);

    UT_StringHolder& current = myValues[slot];
    bool present = false;
    // Compares whole entries byte for byte: "/a" is not found in "/a/b;", and case differences or
    // unexpanded references make entries distinct.
    ut_forEachEntry(current.c_str(), separator,
                    [&](const char* entry, int64_t length)
                    {
                        if (!present && static_cast<size_t>(length) == text->size() &&
                            std::memcmp(entry, text->data(), length) == 0)
                            present = true;
                    });
    if (present)
        return false;

    // The new text gets its separator at the end, so texts stored here can be joined without
    // another check. With "/a;" in the slot, adding "/b" gives "/a;/b;" for method 1 and "/b;/a;"
    // for method 2.
    std::string joined = *text;
    joined += separator;
    switch (method)
    {
    case 1: joined = std::string(current.c_str() ? current.c_str() : "") + joined; break;
    case 2: joined += current.c_str() ? current.c_str() : ""; break;
    case 3: break;
    default: return false;
    }
    current = UT_StringHolder(joined.c_str(), static_cast<int64_t>(joined.size()));
    return true;
}

bool Variables::checkReferences(const UT_StringHolder& current, const char* text,
                                UT_StringArray& unresolved, NameGraph& graph, NameGraph& cycles)
{
    ut_ReferenceWalk walk{this, &current, &graph, &cycles, &unresolved};
    // The expanded text itself is thrown away; the expansion runs for what ut_noteReference
    // records on the way.
    UT_TextBuffer scratch;
    scratch.expandReferences(text ? text : "", ut_noteReference, &walk, true, true);
    return !walk.cycleMark;
}

// Appends current to order after the unset package variables it refers to, directly or through
// others. With A = "${B}", B = "${C}" and a plain C, all unset, the order grows from B to C B and
// ends as C B C B A; resolve uses the first place of each name, giving C, B, A. When the first
// check fails it returns false and adds nothing to order.
bool Variables::collectReferences(const UT_StringHolder& current, const char* text,
                                  UT_StringArray& order, NameGraph& graph, NameGraph& cycles)
{
    // The walk nests into each unset variable a text refers to; a heap stack keeps a long chain
    // of variables off the call stack.
    struct Frame
    {
        UT_StringHolder name;
        UT_StringArray unresolved;
        int64_t next = 0;
    };
    std::vector<Frame> stack(1);
    stack[0].name = current;
    if (!checkReferences(current, text, stack[0].unresolved, graph, cycles))
        return false;
    while (!stack.empty())
    {
        // The push_back below can move the frames, so this reference holds for one round of the
        // loop, and the name is copied out of it.
        Frame& frame = stack.back();
        if (frame.next >= frame.unresolved.size())
        {
            order.append(frame.name);
            stack.pop_back();
            continue;
        }
        const UT_StringHolder name = frame.unresolved[frame.next++];
        const VariableInfo* info = find(name);
        // Names that no package has set have no stored text to walk.
        if (!info)
            continue;
        // Put at the front even before its own text is walked, so that it precedes everything
        // collected so far, including variables from earlier calls.
        order.insert(name, 0);
        Frame child;
        child.name = name;
        if (checkReferences(name, myValues[info->slot].c_str(), child.unresolved, graph, cycles))
            stack.push_back(std::move(child));
    }
    return true;
}

// Expands value, stores the result back into it and exports it under name. Search paths also lose
// repeated entries, the first one keeping its place: "/a;/b;/a;" becomes "/a;/b". A system path
// list keeps repeats but drops a final ':', which in PATH would stand for an empty entry, read on
// POSIX systems as the current directory.
void Variables::applyToEnvironment(const UT_StringHolder& name, UT_StringHolder& value,
                                   int32_t type)
{
    UT_StringHolder text = ut_expandList(value.c_str(), type);
    if (type == Plain)
    {
        value = text;
        UTsetEnv(name.c_str(), text.c_str());
        return;
    }
    if (type == SearchPath)
    {
        UT_StringArray entries;
        ut_forEachEntry(text.c_str(), ';',
                        [&](const char* entry, int64_t length)
                        {
                            const UT_StringHolder piece(entry, length);
                            if (entries.find(piece) < 0)
                                entries.append(piece);
                        });
        UT_TextBuffer joined;
        entries.join(";", joined);
        text = UT_StringHolder(joined.c_str());
    }
    else if (text.length() > 0 && text.c_str()[text.length() - 1] == ':')
        text = UT_StringHolder(text.c_str(), text.length() - 1);
    value = text;
    UTsetEnv(name.c_str(), text.c_str());
}

// Works in three passes: lists take in the value inherited from the environment and references are
// collected; circular names are gathered as errors; the remaining names are expanded and exported.
// The export waits until the walks are over, since ut_noteReference tells set from unset names by
// the environment.
void Variables::resolve()
{
    UT_StringArray order;
    NameGraph graph;
    NameGraph cycles;

    const int32_t slots = static_cast<int32_t>(myValues.size());
    for (int32_t s = 0; s < slots; ++s)
    {
        const auto named = mySlotNames.find(s);
        if (named == mySlotNames.end())
            continue;
        const UT_StringHolder name = named->second;
        VariableInfo& info = myVariables[name];
        // Both references stay valid through the loop body, because the reference walk neither
        // adds variables nor appends to myValues.
        UT_StringHolder& slot = myValues[s];
        if (info.type == SystemPathList || info.type == SearchPath)
        {
            const int64_t length = slot.length();
            if (!(length > 0 && slot.c_str()[length - 1] == '&'))
            {
                const std::string reference = "${" + std::string(name.c_str()) + "}";
                const UT_StringHolder inherited = ut_expandList(reference.c_str(), info.type);
                // applyToEnvironment leaves the same text in the slot and in the environment, so
                // this comparison avoids joining a list to itself when resolve runs again.
                if (inherited.length() > 0 && !ut_sameText(inherited.c_str(), slot.c_str()))
                {
                    const char separator = listSeparatorFor(info.type);
                    std::string joined(slot.c_str() ? slot.c_str() : "");
                    if (!joined.empty() && joined.back() != separator)
                        joined += separator;
                    // Package entries stay ahead of inherited ones: "/opt/bin:" with an inherited
                    // "/usr/bin:/bin" becomes "/opt/bin:/usr/bin:/bin".
                    joined += inherited.c_str();
                    slot = UT_StringHolder(joined.c_str(), static_cast<int64_t>(joined.size()));
                }
            }
        }
        collectReferences(name, slot.c_str(), order, graph, cycles);
        // Overwritten texts get exported too, before the current one, so their references need the
        // same ordering and cycle check.
        for (int64_t h = 0; h < info.history.size(); ++h)
            collectReferences(name, info.history[h].c_str(), order, graph, cycles);
    }

    // Both ends of a cycle are excluded, so neither is exported and their slots keep the
    // unexpanded text. The message is stored once even if resolve runs again.
    NameSet circular;
    for (const auto& [from, targets] : cycles)
    {
        circular.insert(from);
        for (const UT_StringHolder& to : targets)
        {
            circular.insert(to);
            UT_StringHolder message;
            message.setFormatted("Circular reference detected: {}, {}", from, to);
            if (myErrors.find(message) < 0)
                myErrors.append(message);
        }
    }

    NameSet done;
    for (int64_t i = 0; i < order.size(); ++i)
    {
        const UT_StringHolder name = order[i];
        // order can hold a name many times; the first place counts, and done keeps later ones from
        // exporting it again.
        if (done.count(name) || circular.count(name))
            continue;
        const auto it = myVariables.find(name);
        if (it == myVariables.end())
            continue;
        if (myResolved.find(name) < 0)
            myResolved.append(name);
        VariableInfo& info = it->second;
        for (int64_t h = 0; h < info.history.size(); ++h)
        {
            // Expands a copy so that the history keeps its references unexpanded. Older texts go
            // first and the slot's text last, which makes the current value the one that remains
            // in the environment.
            UT_StringHolder copy = info.history[h];
            applyToEnvironment(name, copy, info.type);
        }
        applyToEnvironment(name, myValues[info.slot], info.type);
        done.insert(name);
    }
}

// Errors are logged at any verbosity and mark the log as having errors, while the values are
// listed just for a verbose log, with each entry of a list on its own line.
void Variables::report()
{
    if (!myLog)
        return;
    myLog->beginSection("Resolved variables:");
    for (int64_t i = 0; i < myErrors.size(); ++i)
    {
        myLog->add(Log::theErrorKey, myErrors[i].c_str());
        myLog->setHasErrors(true);
    }
    if (!myLog->verbose())
        return;
    for (int64_t i = 0; i < myResolved.size(); ++i)
    {
        const UT_StringHolder& name = myResolved[i];
        const VariableInfo* info = find(name);
        if (!info)
            continue;
        const char* text = myValues[info->slot].c_str();
        UT_TextBuffer line;
        if (info->type == Plain)
        {
            line.appendFormatted("    {} : {}", name, printableValue(name.c_str(), text ? text : ""));
            myLog->add(static_cast<const char*>(nullptr), line.c_str());
            continue;
        }
        line.appendFormatted("    {} :", name);
        myLog->add(static_cast<const char*>(nullptr), line.c_str());
        ut_forEachEntry(text, listSeparatorFor(info->type),
                        [&](const char* entry, int64_t length)
                        {
                            const std::string piece(entry, length);
                            UT_TextBuffer item;
                            // Masking is decided per entry: a secret name hides every entry,
                            // whereas a URL with a user part hides just the entry that holds it.
                            item.appendFormatted("        {}",
                                                 printableValue(name.c_str(), piece.c_str()));
                            myLog->add(static_cast<const char*>(nullptr), item.c_str());
                        });
    }
}

bool isSystemPathVariable(const char* name)
{
    return ut_inSet(ut_systemPathNames(), name);
}

bool isSearchPathVariable(const char* name)
{
    return ut_inSet(ut_searchPathNames(), name);
}

bool isUnsupportedVariable(const char* name)
{
    return ut_inSet(ut_unsupportedNames(), name);
}

// A word anywhere in the name is enough and case is ignored, so "my_token_file" counts as secret
// whatever its value. The value is looked at after the name, and either argument may be null.
bool isSecretValue(const char* name, const char* value)
{
    if (name)
        for (const char* word : {"TOKEN", "PASSWD", "PASSWORD", "SECRET", "CREDENTIAL"})
            if (ut_containsFolded(name, word))
                return true;
    return value && ut_hasUrlUser(value);
}

// Returns either a constant text or the caller's own pointer, so the result must not outlive
// value.
const char* printableValue(const char* name, const char* value)
{
    return isSecretValue(name, value) ? "***" : value;
}

} // namespace UT_Package
