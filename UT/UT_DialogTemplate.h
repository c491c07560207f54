/// DialogTemplate: builds the bytes of an in-memory dialog template, the layout in which a
/// dialog and its controls are handed to the window system in one block.
///
///     DialogTemplate dialog;
///     dialog.setHeader(DS_SETFONT | WS_POPUP, 0, 5, 5, 280, 80, "Title", 8, "Tahoma");
///     dialog.addItem(DialogTemplate::theButtonClass, "&OK", WS_VISIBLE, 5, 60, 50, 15, 1000);
///     dialog.finish();
///     // dialog.data(), dialog.length(): the template
///
/// Layout (little-endian, 16-bit units unless said):
///  - header: style (32 bits), extended style (32 bits), item count, x, y, width, height, a
///    zero word for "no menu", a zero word for the standard dialog class, the title in UTF-16
///    with a zero unit, the font size and the font name in UTF-16 with a zero unit (the font
///    fields only with DS_SETFONT in the style);
///  - each item, starting on a 4-byte boundary: style (32 bits), extended style (32 bits), x,
///    y, width, height, identifier, 0xFFFF and the atom of a predefined class, the text in
///    UTF-16 with a zero unit, and a zero word for "no creation data".
/// The header's item count goes up with each item. Texts are UTF-8 and converted.
///
/// The buffer grows only when a write does not fit: by twice the bytes written for texts and
/// raw bytes, by 36 bytes for an item's fixed part and by twice the padding for an alignment.
#pragma once

#include <cstdint>

class DialogTemplate
{
public:
    // Styles the library's dialogs use.
    static constexpr uint32_t theStylePopup = 0x80000000u;      ///< WS_POPUP
    static constexpr uint32_t theStyleVisible = 0x10000000u;    ///< WS_VISIBLE
    static constexpr uint32_t theStyleCaption = 0x00C00000u;    ///< WS_CAPTION
    static constexpr uint32_t theStyleSysMenu = 0x00080000u;    ///< WS_SYSMENU
    static constexpr uint32_t theStyleThickFrame = 0x00040000u; ///< WS_THICKFRAME
    static constexpr uint32_t theStyleMinimizeBox = 0x00020000u; ///< WS_MINIMIZEBOX
    static constexpr uint32_t theStyleCenterMouse = 0x00001000u; ///< DS_CENTERMOUSE
    static constexpr uint32_t theStyleCenter = 0x00000800u;     ///< DS_CENTER
    static constexpr uint32_t theStyleModalFrame = 0x00000080u; ///< DS_MODALFRAME
    static constexpr uint32_t theStyleSetFont = 0x00000040u;    ///< DS_SETFONT
    static constexpr uint32_t theStyleNoFailCreate = 0x00000010u; ///< DS_NOFAILCREATE
    static constexpr uint32_t theStyle3DLook = 0x00000004u;     ///< DS_3DLOOK
    static constexpr uint32_t theExStyleTopmost = 0x00000008u;  ///< WS_EX_TOPMOST
    static constexpr uint32_t theEditReadOnly = 0x00000800u;    ///< ES_READONLY
    static constexpr uint32_t theEditMultiLine = 0x00000004u;   ///< ES_MULTILINE
    static constexpr uint32_t theButtonDefault = 0x00000001u;   ///< BS_DEFPUSHBUTTON

    // Atoms of the predefined control classes.
    static constexpr uint16_t theButtonClass = 0x80;
    static constexpr uint16_t theEditClass = 0x81;

    DialogTemplate() = default;
    virtual ~DialogTemplate();

    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    /// Writes the header at the start of an empty template, with an item count of 0. The font
    /// size and name are written only when style holds DS_SETFONT.
    void setHeader(uint32_t style, uint32_t exStyle, int16_t x, int16_t y, int16_t width,
                   int16_t height, const char* title, uint16_t fontSize, const char* fontName);

    /// Appends one control of a predefined class (theButtonClass, theEditClass) and counts it
    /// in the header.
    void addItem(uint16_t classAtom, const char* text, uint32_t style, int16_t x, int16_t y,
                 int16_t width, int16_t height, uint16_t identifier);

    /// Ends the template with a zero word.
    void finish();

    const uint8_t* data() const { return myData; }
    int32_t length() const { return myLength; }
    int32_t capacity() const { return myCapacity; }

private:
    /// Makes room for n more bytes, growing by grow bytes when they do not fit.
    void ensureRoom(int32_t n, int32_t grow);
    void appendRaw(const void* bytes, int32_t n);
    void appendWord(uint16_t value);
    /// The UTF-16 form of a UTF-8 text and its zero unit.
    void appendText(const char* text);
    /// Zero bytes up to the next multiple of 4.
    void alignTo4();

    uint8_t* myData = nullptr;
    int32_t myCapacity = 0;
    int32_t myLength = 0;
};
