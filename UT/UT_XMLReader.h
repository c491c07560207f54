/// UT_XMLReader: the library's pull reader for XML documents.
///
/// A thin owner of a libxml2 text reader that moves a cursor forward through a document, node
/// by node, and hands names, values and texts back as Latin-1 in a UT_TextBuffer (characters
/// above U+00FF have no Latin-1 form and are dropped). It can also copy the node under the
/// cursor, with everything below it, into a UT_XMLElement tree.
///
///     UT_XMLReader reader;
///     if (!reader.openFile("scene.xml"))
///         return false;
///     UT_TextBuffer name, text;
///     while (reader.read())
///     {
///         if (reader.nodeType() != 1)   // 1 element, 3 text, 15 end of element, ...
///             continue;
///         reader.name(name);
///         reader.attribute("id", text);
///     }
///
/// Hostile documents: the reader never fetches anything from the network and never loads an
/// external document type or external entities; entity references are not replaced by their
/// text. libxml2's own limits stay on: documents nested deeper than 256 elements and entities
/// that expand out of proportion to the document end in an error (read() returns false).
/// libxml2 reports parse errors on its own channel (standard error unless the process set
/// another).
///
/// A reader reads one document and belongs to one thread at a time.
#pragma once

#include <cstdint>

class UT_MutableString;
class UT_TextBuffer;
class UT_XMLElement;
struct _xmlTextReader;

class UT_XMLReader
{
public:
    UT_XMLReader() = default;
    /// Deletes the element of the last element() call, then frees the document.
    ~UT_XMLReader();

    UT_XMLReader(const UT_XMLReader&) = delete;
    UT_XMLReader& operator=(const UT_XMLReader&) = delete;

    /// Opens the document in the file at path (UTF-8). False when a document is already open
    /// (it stays open) or the file cannot be opened.
    bool openFile(const char* path);

    /// Opens the document held in text, which libxml2 reads in place: text must stay unchanged
    /// until the reader is destroyed. url names the document (for relative references and
    /// messages; may be null), encoding overrides the one the document declares (may be null).
    /// False when a document is already open, or the text is larger than libxml2 takes (2 GiB).
    bool openMemory(const UT_TextBuffer& text, const char* url, const char* encoding);

    /// Moves the cursor to the next node. False at the end of the document, on an error and
    /// without a document; once false, always false. isFailed() tells an error from the end.
    bool read();

    /// True once read() met an error rather than the end of the document (a document cut
    /// short, a mismatched end tag, a doubled attribute, a character XML does not allow, one of
    /// the limits above, libxml2 running out of memory), and when the document could not be
    /// opened at all. False for a document read to its end and for a reader never opened.
    bool isFailed() const { return myFailed; }

    /// The kind of node under the cursor, libxml2's number for it: 1 element, 2 attribute,
    /// 3 text, 4 CDATA, 5 entity reference, 7 processing instruction, 8 comment, 10 document
    /// type, 13 white space, 14 significant white space, 15 end of element, 0 none; -1 without a
    /// document.
    int nodeType() const;

    /// How deep the node under the cursor lies (0 for the root element); 0 before the first
    /// read(), -1 without a document.
    int depth() const;

    /// The qualified name of the node ("prefix:local"), "#text" and similar for nodes without
    /// a name of their own. Each of these texts empties out (unless out is locked) when there is
    /// none.
    void name(UT_TextBuffer& out) const;
    /// The value of a text, attribute, comment or processing-instruction node.
    void value(UT_TextBuffer& out) const;
    /// The text content of the current element (all text below it) or text node.
    void readString(UT_TextBuffer& out) const;
    /// The value of the current element's attribute of that (Latin-1) name.
    void attribute(const char* name, UT_TextBuffer& out) const;

    bool hasAttributes() const;
    bool hasValue() const;

    /// Copies the node under the cursor, with everything below it, into a tree of elements and
    /// returns it (null when there is no node under the cursor). The whole subtree is read
    /// first, so the tree is complete; the cursor stays on the node, and the next read() goes on
    /// past the subtree's start as usual. The tree stands on its own (its texts are converted
    /// at once) and lives until the next element() call or the reader's end.
    UT_XMLElement* element();

private:
    /// The reader of the open document; null before one is opened.
    _xmlTextReader* myReader = nullptr;
    /// The tree of the last element() call, owned.
    UT_XMLElement* myElement = nullptr;
    /// Set when read() met the end of the document or an error.
    bool myFinished = false;
    /// Set when read() met an error, or an open could not make a reader.
    bool myFailed = false;
};

/// Reads the text of the element called elementName (Latin-1; null matches only an empty
/// name) from the XML file at path into out: the last such element in the document wins.
/// True when at least one such element was found before the document ended or broke off
/// (a document that breaks off after the element still answers true).
/// False, with out empty, for a file that cannot be opened or has no such element; false, with
/// out holding what was found, when the reader meets a node of no kind (type 0).
bool UTreadXMLElementText(const char* path, const char* elementName, UT_MutableString& out);
