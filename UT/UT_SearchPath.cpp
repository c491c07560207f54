/*
 * Builds lists of folders from environment variables and default templates, and looks up files and
 * folders along them. The kind table gives each kind its variable, template and base kind; get
 * builds a kind on first use and shares it, building its base first. Each build expands the pieces
 * into entries, keeps those that are folders as the directories that the lookups search, and
 * stores a condensed form of each entry. Lookups take the directories in order, after the name has
 * gone through the path map, and file collection walks the same directories.
 */
#include "UT_SearchPath.h"

#include "UT_DirHandle.h"
#include "UT_EnvControl.h"
#include "UT_FileStat.h"
#include "UT_PathCondense.h"
#include "UT_PathMap.h"
#include "UT_PathUtil.h"
#include "UT_ProcessEnv.h"
#include "UT_Shortcut.h"
#include "UT_SysInfo.h"
#include "UT_TextBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
/// One row of the kind table.
struct ut_KindRow
{
    // A ';' list used when the variable is unset, and wherever the variable holds "&" as a piece.
    // The main path has none.
    const char* defaultTemplate;
    // The environment variable that overrides the template; a negative index means there is none.
    int32_t variableIndex;
    // The kind whose entries replace '@'. It is a row number of this table, lower than the row's
    // own except in row 0, whose build reads no base.
    int32_t baseKind;
    // The text that replaces '^' in a piece. For the kind of ENV_QUILLON_DSO_PATH the constructor
    // uses the platform name instead.
    const char* caretWord;
};

// With the word "Fog" this gives "." and then "/tesk/Fog" below each base entry.
constexpr const char* theTeskTemplate = ".;@/tesk/^";

// The position of a row is its kind number, and baseKind refers to positions, so inserting or
// moving a row means renumbering the base kinds that point past it.
constexpr ut_KindRow theKinds[UT_SearchPath::theKindCount] = {
    {nullptr, ENV_QUILLON_PATH, 0, nullptr},
    {"@/dso_^;@/dso", ENV_QUILLON_DSO_PATH, 0, nullptr},
    {"@/fb", ENV_QUILLON_IMAGE_DSO_PATH, 1, nullptr},
    {"@/audio", ENV_QUILLON_AUDIO_DSO_PATH, 1, nullptr},
    {"@/tovik", ENV_QUILLON_TOVIK_DSO_PATH, 1, nullptr},
    {"@/tovikd", ENV_QUILLON_TOVIKD_DSO_PATH, 1, nullptr},
    {"@/tesk", ENV_QUILLON_TESK_DSO_PATH, 1, nullptr},
    {"@/opui", ENV_QUILLON_OPUI_DSO_PATH, 1, nullptr},
    {"@/usd_plugins", ENV_QUILLON_USD_DSO_PATH, 1, nullptr},
    {"@/vortane", ENV_VORTANE_DSO_PATH, 1, nullptr},
    {"@/lumeq", ENV_LUMEQ_DSO_PATH, 1, nullptr},
    {"@", ENV_QUILLON_MEKTO_PATH, 0, nullptr},
    {"@", ENV_QUILLON_OPLIBRARIES_PATH, 11, nullptr},
    {"@/mektos", ENV_QUILLON_MEKTOSCAN_PATH, 11, nullptr},
    {"@/scripts", ENV_QUILLON_SCRIPT_PATH, 0, nullptr},
    {"@/soqo", ENV_QUILLON_SOQO_PATH, 0, nullptr},
    {"@/gallery", ENV_QUILLON_GALLERY_PATH, 0, nullptr},
    {"@/ds", ENV_QUILLON_PARM_DS_PATH, 0, nullptr},
    {"@/tovik", ENV_QUILLON_TOVIK_PATH, 0, nullptr},
    {"@/tovikd", ENV_QUILLON_TOVIKD_PATH, 0, nullptr},
    {".;@/pic;@/map;@/maps;@/materialx/resources/Images", ENV_QUILLON_TEXTURE_PATH, 0, nullptr},
    {".;@/geo", ENV_QUILLON_GEOMETRY_PATH, 0, nullptr},
    {".;@/clips;@/clip", ENV_QUILLON_CLIP_PATH, 0, nullptr},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Displacement"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Fog"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Light"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Shadow"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Surface"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Vurm"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Kelb2"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Image3d"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "Gosk"},
    {theTeskTemplate, ENV_QUILLON_TESK_PATH, 0, "CTesk"},
    {".;@/glsl", ENV_QUILLON_GLSL_PATH, 0, nullptr},
    {"@/config", ENV_QUILLON_UI_PATH, 0, nullptr},
    {"@/^", ENV_QUILLON_UI_APP_PATH, 34, "Applications"},
    {"@/^", ENV_QUILLON_UI_AUDIO_PATH, 34, "Audio"},
    {"@/^", ENV_QUILLON_UI_CURSOR_PATH, 34, "Cursors"},
    {"@/^", ENV_QUILLON_UI_DIALOG_PATH, 34, "Dialogs"},
    {"@/^", ENV_QUILLON_UI_ICON_PATH, 34, "Icons"},
    {"@/^", ENV_QUILLON_UI_TEMPLATE_PATH, 34, "Templates"},
    {"@/^", ENV_QUILLON_DESK_PATH, 0, "desktop"},
    {"@/^", ENV_QUILLON_ASSET_STORE_PATH, 0, "asset_store"},
    {"@/^", ENV_QUILLON_TOOLBAR_PATH, 0, "toolbar"},
    {"@/^", ENV_QUILLON_RADIALMENU_PATH, 0, "radialmenu"},
    {"@/^", ENV_QUILLON_RAMP_PATH, 0, "ramp"},
    {"@/^", ENV_QUILLON_CUSTOM_PATH, 0, "custom"},
    {"@/^", ENV_QUILLON_PYTHON_PANEL_PATH, 0, "python_panels"},
    {"@", ENV_QUILLON_MENU_PATH, 0, nullptr},
    {"@/fonts", ENV_QUILLON_OUTLINEFONT_PATH, 0, nullptr},
    {".;@/ocl", ENV_QUILLON_OCL_PATH, 0, nullptr},
    {"@/nolt", ENV_QUILLON_NOLT_DEFINITIONS_PATH, 0, nullptr},
    {"@/^", ENV_QUILLON_VIEWERSTATE_PATH, 0, "viewer_states"},
    {"@/^", ENV_QUILLON_VIEWERHANDLE_PATH, 0, "viewer_handles"},
    {"@/^", ENV_QUILLON_QUSDPLUGINS_PATH, 0, "qusdplugins"},
    {"@/^", ENV_QUILLON_LAYOUTPLUGINS_PATH, 0, "layoutplugins"},
};

/// The system's fonts folder, put before the template of QUILLON_OUTLINEFONT_PATH.
constexpr const char* theSystemFontsFolder = "/usr/share/fonts";

/// The major and minor version in the site folder name "QSITE/quillon19.0".
constexpr const char* theSiteVersion = "19.0";

/// The built path of each kind, and a one-byte lock per kind held while it is built.
std::atomic<UT_SearchPath*> theBuilt[UT_SearchPath::theKindCount];
// 0 is free and 1 is taken.
std::atomic<uint8_t> theKindLocks[UT_SearchPath::theKindCount];

// Waits with 1, 2, 4, 8 and 16 pauses and then yields the processor on each further try. The lock
// is not recursive: a thread that takes the same kind twice waits forever. A build takes its
// base's lock while holding its own, and no two threads can wait on each other there because bases
// have lower numbers.
void ut_lockKind(int kind)
{
    int backOff = 1;
    for (;;)
    {
        // A failed exchange overwrites expected with the value it found, so it is set again for
        // each try.
        uint8_t expected = 0;
        if (theKindLocks[kind].compare_exchange_weak(expected, 1, std::memory_order_acquire))
            return;
        if (backOff <= 16)
        {
            for (int i = 0; i < backOff; ++i)
                __builtin_ia32_pause();
            backOff *= 2;
        }
        else
            sched_yield();
    }
}

void ut_unlockKind(int kind)
{
    // Pairs with the acquire in ut_lockKind: the next holder sees everything written under the
    // lock.
    theKindLocks[kind].store(0, std::memory_order_release);
}

inline bool ut_isWhite(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

/// Appends one piece of a list: trailing separators cut (never the first character), then
/// white space trimmed at both ends.
void ut_appendPiece(UT_StringArray& out, const char* piece, size_t length)
{
    // Stops at one character, so that "/" stays the root folder instead of becoming empty.
    while (length > 1 && (piece[length - 1] == '/' || piece[length - 1] == '\\'))
        --length;
    while (length > 0 && ut_isWhite(static_cast<unsigned char>(*piece)))
    {
        ++piece;
        --length;
    }
    while (length > 0 && ut_isWhite(static_cast<unsigned char>(piece[length - 1])))
        --length;
    out.append(UT_StringHolder(piece, static_cast<int64_t>(length)));
}

/// Replaces the first occurrence of c in text by replacement (nothing for null).
void ut_replaceFirst(std::string& text, char c, const char* replacement)
{
    const size_t at = text.find(c);
    if (at != std::string::npos)
        text.replace(at, 1, replacement ? replacement : "");
}

UT_StringHolder ut_withForwardSlashes(const UT_StringHolder& text)
{
    // Text without a backslash is returned as it is, with no new string built.
    if (!std::strchr(text.c_str(), '\\'))
        return text;
    std::string result = text.c_str();
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return UT_StringHolder(result.c_str());
}

// An entry that cannot be condensed stands for itself, so each call gives a usable text.
UT_StringHolder ut_condensed(const char* entry)
{
    UT_PathVariableSet set;
    set.fill();
    UT_TextBuffer out;
    if (!UTcondensePath(out, entry, set.values, set.names, set.theCount))
        return UT_StringHolder(entry);
    return UT_StringHolder(out.c_str());
}

/// The index of the first text equal to text, or -1.
int64_t ut_find(const UT_StringArray& array, const char* text)
{
    for (int64_t i = 0; i < array.size(); ++i)
        if (std::strcmp(array[i].c_str(), text) == 0)
            return i;
    return -1;
}

/// folder + "/" + name, as the lookups and collection form it ("/" + name for an empty folder).
inline void ut_join(std::string& out, const UT_StringHolder& folder, const char* name)
{
    out.assign(folder.c_str(), static_cast<size_t>(folder.length()));
    out += '/';
    out += name;
}

bool ut_isFile(const char* path) { return UTisRegularFile(path); }
bool ut_isFolder(const char* path) { return UTisDirectory(path); }
} // namespace

// --- Splitting a list ---------------------------------------------------------------------------

void UTsplitPathList(const char* text, UT_StringArray& out, const char* defaultText)
{
    // A null text leaves out as it is. Pieces are appended behind what out already holds.
    if (!text)
        return;
    for (const char* piece = text; *piece;)
    {
        const char* end = std::strchr(piece, ';');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        // Skips empty pieces: "a;;&;b/" with the default "x;y" gives a, x, y, b.
        if (length > 0)
        {
            // "&" counts only when it is the whole piece. The inner call passes no default, so an
            // "&" inside the default text stays plain text and the recursion ends after one level.
            if (defaultText && length == 1 && *piece == '&')
                UTsplitPathList(defaultText, out, nullptr);
            else
                ut_appendPiece(out, piece, length);
        }
        if (!end)
            break;
        piece = end + 1;
    }
}

// --- Kinds ----------------------------------------------------------------------------------------

UT_SearchPath* UT_SearchPath::get(int kind)
{
    // The usual case takes no lock: the acquire load pairs with the release store below, so a
    // pointer seen here leads to a fully built path.
    if (UT_SearchPath* path = theBuilt[kind].load(std::memory_order_acquire))
        return path;
    ut_lockKind(kind);
    // Looks again under the lock, because another thread may have built the kind while this one
    // waited.
    UT_SearchPath* path = theBuilt[kind].load(std::memory_order_relaxed);
    if (!path)
    {
        const ut_KindRow& row = theKinds[kind];
        std::string defaultTemplate = row.defaultTemplate ? row.defaultTemplate : "";
        // Gives "/usr/share/fonts;@/fonts", so the system's folder comes first in the default
        // list.
        if (row.variableIndex == ENV_QUILLON_OUTLINEFONT_PATH)
            defaultTemplate = std::string(theSystemFontsFolder) + ";" + defaultTemplate;
        // The constructor runs the whole build while this kind's lock is held, and the build calls
        // get for the base kind.
        path = new UT_SearchPath(row.defaultTemplate ? defaultTemplate.c_str() : nullptr,
                                 row.variableIndex, row.caretWord, row.baseKind);
        theBuilt[kind].store(path, std::memory_order_release);
    }
    ut_unlockKind(kind);
    return path;
}

// The copy belongs to the caller and is not entered in theBuilt. Changes to it do not reach the
// shared path, and rebuildKind does not refresh it.
UT_SearchPath* UT_SearchPath::createCopy(int kind)
{
    const UT_SearchPath* source = get(kind);
    UT_SearchPath* copy = new UT_SearchPath;
    copy->myVariableIndex = source->myVariableIndex;
    copy->myDefaultTemplate.assign(source->myDefaultTemplate.buffer());
    copy->myCaretWord.assign(source->myCaretWord.buffer());
    copy->myBaseKind = source->myBaseKind;
    copy->myMaxEntryLength = source->myMaxEntryLength;
    copy->myDirectories = source->myDirectories;
    copy->myEntries = source->myEntries;
    copy->myCondensedEntries = source->myCondensedEntries;
    return copy;
}

UT_SearchPath::UT_SearchPath(const char* defaultTemplate, int32_t variableIndex,
                             const char* caretWord, int32_t baseKind)
    : myVariableIndex(variableIndex), myBaseKind(baseKind)
{
    myDefaultTemplate.assign(defaultTemplate);
    // The binary folders are split by platform, so '^' in "@/dso_^" becomes the platform name and
    // the table needs no word for that row.
    myCaretWord.assign(variableIndex == ENV_QUILLON_DSO_PATH ? UTplatformName() : caretWord);
    build(myDefaultTemplate.buffer(), myVariableIndex, myCaretWord.buffer(), myBaseKind);
}

// Rebuilds inside the existing object, so pointers handed out by get stay valid. A kind that
// nobody has asked for is left unbuilt and reads the current settings on its first get.
void UT_SearchPath::rebuildKind(int kind)
{
    ut_lockKind(kind);
    if (UT_SearchPath* path = theBuilt[kind].load(std::memory_order_relaxed))
    {
        path->clear();
        path->build(path->myDefaultTemplate.buffer(), path->myVariableIndex,
                    path->myCaretWord.buffer(), path->myBaseKind);
    }
    ut_unlockKind(kind);
}

void UT_SearchPath::rebuildAll()
{
    // Every base kind has a lower number than the kinds built on it, so going up rebuilds each
    // base before the kinds that read its entries: afterwards every kind follows the settings.
    for (int kind = 0; kind < theKindCount; ++kind)
        rebuildKind(kind);
    UTreloadPathMap(nullptr);
}

// Returns theKindCount for a null or unknown name. Kinds that share a variable are told apart by
// order alone: the name behind ENV_QUILLON_TESK_PATH gives 23, the first of its ten rows.
int UT_SearchPath::kindFromVariableName(const char* name)
{
    if (!name)
        return theKindCount;
    for (int kind = 0; kind < theKindCount; ++kind)
    {
        const char* variable = variableName(kind);
        if (variable && std::strcmp(variable, name) == 0)
            return kind;
    }
    return theKindCount;
}

const char* UT_SearchPath::variableName(int kind)
{
    const int32_t index = theKinds[kind].variableIndex;
    return index < 0 ? nullptr : UT_EnvControl::stringVariableName(index);
}

// Empties the three lists but keeps the template, variable, caret word and base kind, from which
// the next build starts.
void UT_SearchPath::clear()
{
    myDirectories.clear();
    myEntries.clear();
    myCondensedEntries.clear();
    UTreloadPathMap(nullptr);
}

// Refreshes this object alone: the base kind's entries are read as they stand, so a change in the
// base's own variable shows here only after the base has been rebuilt.
void UT_SearchPath::rebuild()
{
    clear();
    build(myDefaultTemplate.buffer(), myVariableIndex, myCaretWord.buffer(), myBaseKind);
    UTreloadPathMap(nullptr);
}

// Appends to the current lists without clearing them. A null text or a negative number falls back
// to the object's own setting; the arguments are not stored, so a later rebuild returns to the
// object's settings.
void UT_SearchPath::buildFrom(const char* defaultTemplate, int32_t variableIndex,
                              const char* caretWord, int32_t baseKind)
{
    build(defaultTemplate ? defaultTemplate : myDefaultTemplate.buffer(),
          variableIndex < 0 ? myVariableIndex : variableIndex,
          caretWord ? caretWord : myCaretWord.buffer(), baseKind < 0 ? myBaseKind : baseKind);
}

// --- Building -------------------------------------------------------------------------------------

void UT_SearchPath::appendDefaultDirectories()
{
    // The order is the search order, since lookups take the first hit. A variable that is not set
    // adds nothing.
    if (const char* velm = UTgetEnv("VELM"))
        myEntries.append(UT_StringHolder(velm));
    if (const char* preferences = UT_EnvControl::getString(ENV_QUILLON_USER_PREF_DIR))
        myEntries.append(UT_StringHolder(preferences));
    // With QSITE set to "/site" this adds "/site/quillon19.0".
    if (const char* site = UTgetEnv("QSITE"))
        myEntries.append(UT_StringHolder((std::string(site) + "/quillon" + theSiteVersion).c_str()));
    if (const char* root = UT_EnvControl::getString(ENV_QROOT))
    {
        myEntries.append(UT_StringHolder((std::string(root) + "/quillon").c_str()));
        myEntries.append(UT_StringHolder((std::string(root) + "/bin").c_str()));
    }
}

// Turns one piece into one or more entries of out. With the base entries /a and /b, "@/geo" gives
// /a/geo and /b/geo, and "@" alone gives /a and /b. An '@' in another place, or without a base,
// stays plain text.
void UT_SearchPath::appendPiece(const char* piece, const UT_StringArray* base,
                                const char* caretWord, const char* velm, UT_StringArray& out) const
{
    auto expanded = [&](std::string text)
    {
        // Replaces the first '^' and the first '='; a null text removes the character.
        ut_replaceFirst(text, '^', caretWord);
        ut_replaceFirst(text, '=', velm);
        UT_TextBuffer result;
        // Runs after the replacements, so references that came in with the base entry, the caret
        // word or velm are handled as well.
        result.expandReferences(text.c_str(), nullptr, nullptr, true, true);
        out.append(UT_StringHolder(result.c_str(), result.length()));
    };
    if (base && piece[0] == '@' && piece[1] == '/')
    {
        // The base's entries are used, not its directories, so a base folder that does not exist
        // still yields an entry here.
        for (const UT_StringHolder& entry : *base)
            expanded(std::string(entry.c_str()) + "/" + (piece + 2));
        return;
    }
    if (base && std::strcmp(piece, "@") == 0)
    {
        for (const UT_StringHolder& entry : *base)
            expanded(entry.c_str());
        return;
    }
    expanded(piece);
}

// Works in three steps: expand the pieces into myEntries, resolve shortcuts and collect the
// folders among the new entries, then normalize the slashes and derive the condensed forms and the
// longest length.
void UT_SearchPath::build(const char* defaultTemplate, int32_t variableIndex,
                          const char* caretWord, int32_t baseKind)
{
    // Everything from this index on is new. Entries of an earlier build keep their place and are
    // not tested or condensed a second time.
    const int64_t first = myEntries.size();
    UT_PathVariableSet variables;
    variables.fill();
    const char* velm = variables.values[2];

    UT_StringArray pieces;
    if (variableIndex == ENV_QUILLON_PATH)
    {
        // The main path has no template and no base: "&" is its default list, '@' plain text.
        const char* value = UT_EnvControl::getString(ENV_QUILLON_PATH);
        if (!value)
            appendDefaultDirectories();
        else
        {
            // Splits without a default, so "&" survives as a piece and the loop can put the
            // default directories in its place.
            UTsplitPathList(value, pieces, nullptr);
            for (const UT_StringHolder& piece : pieces)
            {
                if (std::strcmp(piece.c_str(), "&") == 0)
                    appendDefaultDirectories();
                else
                    appendPiece(piece.c_str(), nullptr, nullptr, velm, myEntries);
            }
        }
    }
    else
    {
        // The base is built even when the variable is set.
        const UT_SearchPath* base = get(baseKind);
        const char* value = variableIndex < 0 ? nullptr : UT_EnvControl::getString(variableIndex);
        // For the template ".;@/geo" the value "/mine;&" gives /mine, then ".", then the geo
        // folder below each base entry. Without the variable the template itself is split.
        UTsplitPathList(value ? value : defaultTemplate, pieces, defaultTemplate);
        for (const UT_StringHolder& piece : pieces)
            appendPiece(piece.c_str(), &base->myEntries, caretWord, velm, myEntries);
    }

    // Shortcuts and the folder test see each new entry before its backslashes are turned.
    UT_ComScope* scope = nullptr;
    for (int64_t i = first; i < myEntries.size(); ++i)
    {
        const UT_StringHolder& entry = myEntries[i];
        // The length test comes first because the comparison starts 4 characters before the end.
        if (entry.length() > 3 && strcasecmp(entry.c_str() + entry.length() - 4, ".lnk") == 0)
        {
            // Created at the first shortcut and shared by the rest, so a list without shortcuts
            // does not pay for it.
            if (!scope)
                UT_ComScope::create(scope);
            UT_MutableString target;
            // A shortcut that cannot be resolved stays in the list as it was written.
            if (UTresolveShortcut(scope, entry.c_str(), target, false))
                myEntries[i] = UT_StringHolder(target.c_str());
        }
        // Reads the entry again, because a resolved shortcut has just replaced it.
        if (UTisDirectory(myEntries[i].c_str()))
            myDirectories.append(myEntries[i]);
    }
    if (scope)
        UT_ComScope::destroy(scope);

    // Recomputed over all entries, older ones included, so the value stays right when buildFrom
    // adds to an existing list.
    myMaxEntryLength = 0;
    for (int64_t i = 0; i < myEntries.size(); ++i)
    {
        UT_StringHolder& entry = myEntries[i];
        entry = ut_withForwardSlashes(entry);
        // The older entries already have their condensed form; adding it again would leave
        // duplicates behind after removeDirectory.
        if (i >= first)
            myCondensedEntries.append(ut_condensed(entry.c_str()));
        myMaxEntryLength = std::max(myMaxEntryLength, static_cast<int32_t>(entry.length()));
    }
    // The folders were copied before the slashes were turned, so they need the same change to
    // match the entries.
    for (UT_StringHolder& folder : myDirectories)
        folder = ut_withForwardSlashes(folder);
}

// Shows where the user's own files of this kind belong: the '@' pieces of the default template,
// with the preference folder as the only base. The variable is not read. For ".;@/geo" and the
// preference folder /prefs the result is /prefs/geo.
void UT_SearchPath::userDirectories(UT_StringArray& out) const
{
    out.clear();
    const char* preferences = UT_EnvControl::getString(ENV_QUILLON_USER_PREF_DIR);
    UT_StringArray base;
    base.append(UT_StringHolder(preferences ? preferences : ""));
    UT_StringArray pieces;
    UTsplitPathList(myDefaultTemplate.buffer(), pieces, myDefaultTemplate.buffer());
    const char* velm = UTgetEnv("VELM");
    for (const UT_StringHolder& piece : pieces)
        if (std::strchr(piece.c_str(), '@'))
            appendPiece(piece.c_str(), &base, myCaretWord.buffer(), velm, out);
    // A template without an '@' piece, or no template as for the main path, gives the preference
    // folder itself.
    if (out.isEmpty())
        out.append(base[0]);
}

// --- Changing a built path ----------------------------------------------------------------------

bool UT_SearchPath::prependDirectory(const char* folder, bool withCondensed)
{
    // The normalized text is what is compared and stored, so different spellings of one folder
    // that normalize alike are added once.
    UT_StringHolder normal(folder ? folder : "");
    UTnormalizePathHolder(normal);
    if (ut_find(myDirectories, normal.c_str()) >= 0)
        return false;
    // The entry is added even when it is not a folder; the lookups see it only if it also enters
    // myDirectories below.
    myEntries.insert(normal, 0);
    if (UTisDirectory(normal.c_str()))
        myDirectories.insert(normal, 0);
    myMaxEntryLength = std::max(myMaxEntryLength, static_cast<int32_t>(normal.length()));
    // Goes to the end although the entry went to the front, so a condensed form has to be found by
    // its text and not by the entry's index.
    if (withCondensed)
        myCondensedEntries.append(ut_condensed(normal.c_str()));
    return true;
}

// Takes the text as it stands: no normalizing, no check for duplicates and no condensed form.
// Returns the length of the text.
int UT_SearchPath::prependDirectoryRaw(const char* folder)
{
    const UT_StringHolder text(folder ? folder : "");
    myEntries.insert(text, 0);
    if (UTisDirectory(text.c_str()))
        myDirectories.insert(text, 0);
    myMaxEntryLength = std::max(myMaxEntryLength, static_cast<int32_t>(text.length()));
    return static_cast<int>(text.length());
}

bool UT_SearchPath::removeDirectory(const char* folder)
{
    UT_StringHolder normal(folder ? folder : "");
    UTnormalizePathHolder(normal);
    // Whether there is something to remove is decided by myDirectories, so an entry that is not a
    // folder gives false and stays.
    const int64_t at = ut_find(myDirectories, normal.c_str());
    if (at < 0)
        return false;
    myDirectories.removeAt(at);
    // Condenses the folder again to get the text under which it was stored.
    const int64_t condensed = ut_find(myCondensedEntries, ut_condensed(normal.c_str()).c_str());
    if (condensed >= 0)
        myCondensedEntries.removeAt(condensed);
    const int64_t entry = ut_find(myEntries, normal.c_str());
    if (entry >= 0)
        myEntries.removeAt(entry);
    // A shorter text cannot have set the maximum, so the scan is needed only when the lengths
    // match.
    if (normal.length() == myMaxEntryLength)
    {
        myMaxEntryLength = 0;
        for (const UT_StringHolder& left : myDirectories)
            myMaxEntryLength = std::max(myMaxEntryLength, static_cast<int32_t>(left.length()));
    }
    return true;
}

// --- Lookups --------------------------------------------------------------------------------------

template <typename Test>
bool UT_SearchPath::findToBuffer(const char* name, UT_TextBuffer& out, Test test) const
{
    // Clearing out would wipe a name that is out's own text before it is searched for. Such a name
    // is only tested as an explicit path, and out keeps it either way; any other name gives false.
    if (name && name == out.c_str())
        return UTisExplicitPath(name) && test(name);
    UT_StringHolder mapped;
    const char* wanted = name ? name : "";
    // wanted points into mapped from here on, so mapped has to live until the search ends.
    if (UT_PathMap::instance()->map(mapped, wanted))
        wanted = mapped.c_str();
    out.clear();
    // An explicit path is tested as it stands and is not looked for below the directories.
    if (UTisExplicitPath(wanted))
    {
        if (test(wanted))
            out.append(wanted, static_cast<int64_t>(std::strlen(wanted)));
        return !out.isEmpty();
    }
    std::string candidate;
    // The first folder with a hit wins, so the order of myDirectories is the priority.
    for (const UT_StringHolder& folder : myDirectories)
    {
        ut_join(candidate, folder, wanted);
        if (test(candidate.c_str()))
        {
            out.append(candidate.data(), static_cast<int64_t>(candidate.size()));
            return true;
        }
    }
    return false;
}

bool UT_SearchPath::findFileToBuffer(const char* name, UT_TextBuffer& out) const
{
    return findToBuffer(name, out, ut_isFile);
}

bool UT_SearchPath::findDirectoryToBuffer(const char* name, UT_TextBuffer& out) const
{
    return findToBuffer(name, out, ut_isFolder);
}

namespace
{
/// The string form of a single lookup: out takes the hit, or is null on a miss. When name is
/// out's own text only the explicit-path question is answered.
template <typename Find, typename Test>
bool ut_findToString(const char* name, UT_MutableString& out, Find find, Test test)
{
    if (name && name == out.buffer())
        return UTisExplicitPath(name) && test(name);
    // Searches into a separate buffer, so out changes only once the search is over.
    UT_TextBuffer found;
    if (!find(name, found))
    {
        out.clear();
        return false;
    }
    out.assign(found.c_str());
    return !out.isEmpty();
}
} // namespace

bool UT_SearchPath::findFile(const char* name, UT_MutableString& out) const
{
    return ut_findToString(name, out, [this](const char* n, UT_TextBuffer& b) { return findFileToBuffer(n, b); },
                           ut_isFile);
}

bool UT_SearchPath::findDirectory(const char* name, UT_MutableString& out) const
{
    return ut_findToString(name, out,
                           [this](const char* n, UT_TextBuffer& b) { return findDirectoryToBuffer(n, b); },
                           ut_isFolder);
}

bool UT_SearchPath::findFileOrName(UT_MutableString& out, const char* name) const
{
    // Copies the name first, because it may be the text of out, which is overwritten below. A miss
    // hands back the name as given, without the path map's change.
    const std::string given = name ? name : "";
    UT_TextBuffer found;
    if (findFileToBuffer(given.c_str(), found))
    {
        out.deepAssign(found.c_str());
        return true;
    }
    out.deepAssign(given.c_str());
    return false;
}

bool UT_SearchPath::findFileOrNameToBuffer(UT_TextBuffer& out, const char* name) const
{
    // The copy also means that findToBuffer does not see its own buffer as the name, so a relative
    // name held in out is searched for as usual.
    const std::string given = name ? name : "";
    if (findFileToBuffer(given.c_str(), out))
        return true;
    out.clear();
    out.append(given.data(), static_cast<int64_t>(given.size()));
    return false;
}

// Differs from findFileOrName on a miss: out then gets the mapped name, not the one passed in.
bool UT_SearchPath::findDirectoryOrName(UT_MutableString& out, const char* name) const
{
    UT_StringHolder mappedName(name ? name : "");
    UT_StringHolder mapped;
    if (UT_PathMap::instance()->map(mapped, mappedName.c_str()))
        mappedName = mapped;
    UT_TextBuffer found;
    if (findDirectoryToBuffer(mappedName.c_str(), found))
    {
        out.deepAssign(found.c_str());
        return true;
    }
    out.deepAssign(mappedName.c_str());
    return false;
}

// Collects the hits of all directories in search order instead of stopping at the first. They are
// appended to out, and the result counts just those added; an explicit path gives 0 or 1.
template <typename Test>
int UT_SearchPath::findAll(const char* name, UT_StringArray& out, Test test) const
{
    UT_StringHolder mapped;
    const char* wanted = name ? name : "";
    if (UT_PathMap::instance()->map(mapped, wanted))
        wanted = mapped.c_str();
    const int64_t before = out.size();
    if (UTisExplicitPath(wanted))
    {
        if (test(wanted))
            out.append(UT_StringHolder(wanted));
        return static_cast<int>(out.size() - before);
    }
    std::string candidate;
    for (const UT_StringHolder& folder : myDirectories)
    {
        ut_join(candidate, folder, wanted);
        if (test(candidate.c_str()))
            out.append(UT_StringHolder(candidate.c_str()));
    }
    return static_cast<int>(out.size() - before);
}

int UT_SearchPath::findAllFiles(const char* name, UT_StringArray& out) const
{
    return findAll(name, out, ut_isFile);
}

int UT_SearchPath::findAllDirectories(const char* name, UT_StringArray& out) const
{
    return findAll(name, out, ut_isFolder);
}

// The folders form the outer loop, so an early folder beats an early name: for /a, /b and the
// names x, y the tries are /a/x, /a/y, /b/x, /b/y. The names do not go through the path map, and
// out is untouched on a miss.
template <typename Test>
bool UT_SearchPath::findFirst(UT_MutableString& out, const UT_StringArray& names, Test test) const
{
    std::string candidate;
    for (const UT_StringHolder& folder : myDirectories)
        for (const UT_StringHolder& name : names)
        {
            ut_join(candidate, folder, name.c_str());
            if (test(candidate.c_str()))
            {
                out.assign(candidate.c_str());
                return true;
            }
        }
    return false;
}

bool UT_SearchPath::findFirstFile(UT_MutableString& out, const UT_StringArray& names) const
{
    return findFirst(out, names, ut_isFile);
}

bool UT_SearchPath::findFirstDirectory(UT_MutableString& out, const UT_StringArray& names) const
{
    return findFirst(out, names, ut_isFolder);
}

namespace
{
/// Cuts the leading folder of the given length, and the '/' behind it, off the path.
void ut_stripLeading(UT_MutableString& path, int length)
{
    const char* rest = path.c_str() + length;
    if (*rest == '/')
        ++rest;
    // rest points into the path's own text, so it is copied before the assignment replaces that
    // text.
    const std::string text = rest;
    path.assign(text.c_str());
}
} // namespace

bool UT_SearchPath::stripDirectoryPrefix(UT_MutableString& path, int kind)
{
    const UT_StringArray& folders = get(kind)->directories();
    const int length = static_cast<int>(path.length());
    // Goes from the last folder to the first and stops at the first match, so among nested folders
    // the later one in the list decides, whatever its length.
    for (int64_t i = folders.size() - 1; i >= 0; --i)
    {
        if (const int n = UTpathPrefixLength(folders[i].c_str(), path.c_str(), length))
        {
            ut_stripLeading(path, n);
            return true;
        }
    }
    return false;
}

// Tries every folder and cuts the longest match, so the order of the list does not matter: with
// matches of 2 and 6 characters, 6 are cut.
bool UT_SearchPath::stripLongestDirectoryPrefix(UT_MutableString& path, int kind)
{
    const UT_StringArray& folders = get(kind)->directories();
    const int length = static_cast<int>(path.length());
    int longest = 0;
    for (const UT_StringHolder& folder : folders)
        longest = std::max(longest, UTpathPrefixLength(folder.c_str(), path.c_str(), length));
    if (longest == 0)
        return false;
    ut_stripLeading(path, longest);
    return true;
}

bool UTresolveRelativePath(const char* path, UT_MutableString& out)
{
    const char* text = path ? path : "";
    if (UTisAbsolutePath(text))
    {
        out.assign(text);
        return true;
    }
    // Splits at the last '/': the folder part has to exist, while the file part is attached
    // unchecked.
    const char* slash = std::strrchr(text, '/');
    if (!slash)
    {
        char current[4096];
        if (!UTgetCurrentDirectory(current, sizeof(current)))
            return false;
        std::string result = current;
        // The root folder already ends in '/', so a second one is not added.
        if (result.empty() || result.back() != '/')
            result += '/';
        result += text;
        out.assign(result.c_str());
        return true;
    }

    // The folder is resolved as entering it would: it must be a folder that may be entered,
    // and realpath follows its links and "." and ".." parts as the system does. The current
    // folder of the process is never changed, so other threads' relative paths stay right.
    const std::string folder(text, static_cast<size_t>(slash - text));
    struct stat status;
    // AT_EACCESS asks with the effective user and group, the ones the system uses when a folder is
    // really entered.
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0)
        return false;
    // With a null buffer realpath allocates the result, which is freed below once it has been
    // copied.
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved)
        return false;
    std::string result = resolved;
    std::free(resolved);
    // The root resolves to "/", which the file part's own '/' follows.
    if (result == "/")
        result.clear();
    // slash still points at the '/', so the separator comes along: "a/../b.txt" in /w resolves its
    // folder to /w and gives "/w/b.txt".
    result += slash;
    out.assign(result.c_str());
    return true;
}

void UTgetUserPreferenceDirectory(UT_MutableString& out)
{
    out.assign(UT_EnvControl::getString(ENV_QUILLON_USER_PREF_DIR));
}

// --- File collection ------------------------------------------------------------------------------

void UTsortExtensions(UT_Array<UT_StringHolder>& extensions)
{
    // The order has to stay the same comparison that ut_hasExtension searches with, or its binary
    // search would miss entries.
    extensions.sort([](const UT_StringHolder* a, const UT_StringHolder* b)
                    { return strcasecmp(a->c_str(), b->c_str()); });
}

namespace
{
// A binary search that ignores case, so the array has to be sorted by UTsortExtensions. An empty
// array starts with high at -1 and gives false.
bool ut_hasExtension(const UT_Array<UT_StringHolder>& sorted, const char* extension)
{
    int64_t low = 0;
    int64_t high = sorted.size() - 1;
    while (low <= high)
    {
        const int64_t middle = low + (high - low) / 2;
        const int c = strcasecmp(extension, sorted[middle].c_str());
        if (c == 0)
            return true;
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return false;
}

/// One folder still to list: its path, and its place in the walk so that its ancestors can be
/// told apart from it.
struct ut_WalkNode
{
    std::string folder;
    int64_t parent; ///< index into the walk's nodes, -1 for the start
    dev_t device;
    ino_t inode;
    bool known; ///< device and inode were read
};

/// Whether the folder (device, inode) is already one of the node's ancestors or the node.
bool ut_isOnChain(const std::vector<ut_WalkNode>& nodes, int64_t node, dev_t device, ino_t inode)
{
    // Climbs from the node to the start through the parent indexes. A node whose device and inode
    // could not be read is passed over, since its stored zeros identify nothing.
    for (; node >= 0; node = nodes[static_cast<size_t>(node)].parent)
        if (nodes[static_cast<size_t>(node)].known && nodes[static_cast<size_t>(node)].device == device &&
            nodes[static_cast<size_t>(node)].inode == inode)
            return true;
    return false;
}
} // namespace

// Walks the folder breadth first, using nodes as a queue that grows while it is read. The
// extensions have to be sorted and carry their dot, as names are compared from the last '.' on.
// Hits are appended to out.
void UTcollectFilesByExtension(const UT_SearchPath*, const UT_Array<UT_StringHolder>& extensions,
                               const char* folder, bool fullPaths, bool recurse, UT_StringArray& out,
                               UT_VisitedFolders* visited)
{
    std::vector<ut_WalkNode> nodes;
    {
        struct stat status;
        const char* start = folder ? folder : "";
        // An empty folder text means the root: the identity is read from "/", and joining '/' and
        // a name gives a correct path.
        const bool known = stat(*start ? start : "/", &status) == 0;
        nodes.push_back({start, -1, known ? status.st_dev : 0, known ? status.st_ino : 0, known});
    }
    std::string full;
    // The size is read again on each pass, because subfolders found on the way are added at the
    // end.
    for (size_t next = 0; next < nodes.size(); ++next)
    {
        // The node's text is copied: appending to nodes may move it.
        const std::string current = nodes[next].folder;
        // The insertion fails for a folder that is already in the set, which then is not listed
        // again. The set may come from earlier calls, so this also works across several starting
        // folders.
        if (visited && nodes[next].known &&
            !visited->insert({nodes[next].device, nodes[next].inode}).second)
            continue;
        UT_DirHandle* dir = UTopenDirectory(current.empty() ? "/" : current.c_str());
        if (!dir)
            continue;
        while (UT_DirEntry* entry = UTreadDirectory(dir))
        {
            const char* name = entry->d_name;
            full.assign(current);
            full += '/';
            full += name;
            // The last dot decides, so "a.tar.gz" is compared as ".gz". A match is recorded
            // without asking what it is, so a folder with a matching name is listed and not
            // entered.
            if (const char* dot = std::strrchr(name, '.'); dot && ut_hasExtension(extensions, dot))
            {
                if (fullPaths)
                    out.append(UT_StringHolder(full.data(), static_cast<int64_t>(full.size())));
                else
                    out.append(UT_StringHolder(name));
                continue;
            }
            // The test for a leading dot also drops "." and "..", which would otherwise lead the
            // walk back to itself or up to the parent.
            if (!recurse || name[0] == '.' || std::strcmp(name, "backup") == 0)
                continue;
            struct stat status;
            // stat follows links, so linked folders are entered too. That is what makes the check
            // for cycles below necessary.
            if (stat(full.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
                continue;
            // A folder that leads back to one of its own ancestors (a link cycle) ends there.
            if (ut_isOnChain(nodes, static_cast<int64_t>(next), status.st_dev, status.st_ino))
                continue;
            // The index of the current node becomes the parent, which gives ut_isOnChain its way
            // back to the start.
            nodes.push_back({full, static_cast<int64_t>(next), status.st_dev, status.st_ino, true});
        }
        UTcloseDirectory(dir);
    }
}

int UT_SearchPath::collectFiles(const UT_Array<UT_StringHolder>& extensions, bool fullPaths,
                                UT_StringArray& out, bool recurse, bool avoidRevisits) const
{
    // Sorts a copy, as the caller's array is const and may be in any order.
    UT_Array<UT_StringHolder> sorted(extensions);
    UTsortExtensions(sorted);
    return collectFilesInSubfolder(sorted, nullptr, fullPaths, out, recurse, avoidRevisits);
}

int UT_SearchPath::collectFilesWithExtension(const char* extension, bool fullPaths,
                                             UT_StringArray& out, bool recurse,
                                             bool avoidRevisits) const
{
    // A list of one is sorted by itself, so UTsortExtensions is not needed.
    UT_Array<UT_StringHolder> one;
    one.append(UT_StringHolder(extension ? extension : ""));
    return collectFilesInSubfolder(one, nullptr, fullPaths, out, recurse, avoidRevisits);
}

int UT_SearchPath::collectFilesInSubfolder(const UT_Array<UT_StringHolder>& sortedExtensions,
                                           const char* subfolder, bool fullPaths,
                                           UT_StringArray& out, bool recurse,
                                           bool avoidRevisits) const
{
    // One set serves all directories, so with avoidRevisits a folder reachable from two of them is
    // listed once, under the earlier one.
    UT_VisitedFolders visited;
    std::string folder;
    for (const UT_StringHolder& directory : myDirectories)
    {
        folder = directory.c_str();
        if (subfolder)
        {
            folder += '/';
            folder += subfolder;
        }
        // A directory without this subfolder adds nothing, because the walk skips a folder it
        // cannot open.
        UTcollectFilesByExtension(this, sortedExtensions, folder.c_str(), fullPaths, recurse, out,
                                  avoidRevisits ? &visited : nullptr);
    }
    // This is the full size of out, including what it held before the call, unlike the count that
    // findAll returns.
    return static_cast<int>(out.size());
}

int UT_SearchPath::collectFilesInSubfolderWithExtension(const char* extension,
                                                        const char* subfolder, bool fullPaths,
                                                        UT_StringArray& out, bool recurse,
                                                        bool avoidRevisits) const
{
    UT_Array<UT_StringHolder> one;
    one.append(UT_StringHolder(extension ? extension : ""));
    return collectFilesInSubfolder(one, subfolder, fullPaths, out, recurse, avoidRevisits);
}
