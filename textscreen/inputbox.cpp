// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/inputbox.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "textscreen/button.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/input.h"
#include "textscreen/keys.h"
#include "textscreen/screen.h"
#include "textscreen/utf8.h"

struct TS_InputBox {
    TS_Widget widget;
    // Room for `size` characters of up to four bytes each and the terminator.
    char *buffer;
    int buffer_size;
    int size;
    int editing;
    // char ** for the string kind, int * for the integer kind.
    void *value;
};
static_assert(offsetof(TS_InputBox, widget) == 0);

namespace {

// Cell code 174 shows «: the box holds more than it can show, and shows the end.
constexpr const char *kCutMarker = "\xae";

TS_InputBox *AsInputBox(TS_Widget *widget) {
    return reinterpret_cast<TS_InputBox *>(widget);
}

bool IsIntegerBox(const TS_InputBox *box);

char **StringVariable(TS_InputBox *box) {
    return static_cast<char **>(box->value);
}

int *IntVariable(TS_InputBox *box) {
    return static_cast<int *>(box->value);
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// Reads the decimal number at the start of `text` the way the user typed it: leading blanks and
// one sign, digits up to the first non-digit, no digits give 0. A number beyond the range of an
// int gives the nearest end of the range rather than an arbitrary value.
int ParseDecimal(const char *text) {
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    long long magnitude = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Shows the variable's current value in the buffer. A string longer than size - 1 characters is
// cut there; the limit counts characters, as typing does, so that a text the user could type
// comes back whole. The text ends before its first malformed sequence, so that what the box
// holds is what it shows.
void RefreshBuffer(TS_InputBox *box) {
    if (IsIntegerBox(box)) {
        TS_snprintf(box->buffer, static_cast<size_t>(box->buffer_size), "%i", *IntVariable(box));
        return;
    }
    const char *text = *StringVariable(box);
    if (text == nullptr || box->size <= 0) {
        box->buffer[0] = '\0';
        return;
    }
    // size - 1 characters of at most four bytes each always fit the buffer of size * 4 + 1.
    const char *end = TS_UTF8Skip(text, static_cast<unsigned int>(box->size - 1));
    const size_t length = static_cast<size_t>(end - text);
    std::memcpy(box->buffer, text, length);
    box->buffer[length] = '\0';
}

void SetEditing(TS_InputBox *box, bool editing) {
    TS_SetInputMode(editing ? TS_INPUT_TEXT : TS_INPUT_NORMAL);
    box->editing = editing ? 1 : 0;
}

void Commit(TS_InputBox *box) {
    if (IsIntegerBox(box)) {
        *IntVariable(box) = ParseDecimal(box->buffer);
    } else {
        char *copy = strdup(box->buffer);
        std::free(*StringVariable(box));
        *StringVariable(box) = copy;
    }
    // The edit is over before anyone hears of it: a handler that opens a window takes the focus
    // from this box, which must not commit a second time, and a handler that closes the window
    // destroys the box, which must not be touched afterwards.
    if (box->editing) {
        SetEditing(box, false);
    }
    TS_EmitSignal(&box->widget, "changed");
}

// The buffer holds valid UTF-8: the last character starts at the last byte that is not a
// continuation byte.
void RemoveLastCharacter(TS_InputBox *box) {
    size_t start = std::strlen(box->buffer);
    if (start == 0) {
        return;
    }
    --start;
    while (start > 0 && IsContinuationByte(box->buffer[start])) {
        --start;
    }
    box->buffer[start] = '\0';
}

// Printable ASCII, or a character beyond ASCII that the cell code page can show.
bool AcceptedCharacter(int code_point) {
    if (code_point < 128) {
        return code_point >= 32 && code_point <= 126;
    }
    return TS_CodePointToCell(static_cast<unsigned int>(code_point)) >= 0;
}

void AddCharacter(TS_InputBox *box, int key) {
    int code_point;
    if (key >= KEY_UNICODE_OFFSET + 128) {
        code_point = key - KEY_UNICODE_OFFSET;
    } else if (key >= 0 && key < 128) {
        code_point = key;
    } else {
        return; // special keys and mouse codes
    }
    if (!AcceptedCharacter(code_point) ||
        static_cast<int>(TS_UTF8Length(box->buffer)) >= box->size) {
        return;
    }
    // The buffer holds valid UTF-8, so the count bounds the bytes; the room is checked anyway,
    // as the buffer's end is what must never be passed.
    char encoded[4];
    const size_t encoded_length = static_cast<size_t>(
        TS_EncodeUTF8(encoded, static_cast<unsigned int>(code_point)) - encoded);
    const size_t length = std::strlen(box->buffer);
    if (length + encoded_length + 1 > static_cast<size_t>(box->buffer_size)) {
        return;
    }
    std::memcpy(box->buffer + length, encoded, encoded_length);
    box->buffer[length + encoded_length] = '\0';
}

void InputBoxSizeCalc(TS_Widget *widget) {
    widget->width = AsInputBox(widget)->size + 1;
    widget->height = 1;
}

void InputBoxDraw(TS_Widget *widget) {
    TS_InputBox *box = AsInputBox(widget);
    const int width = widget->width;
    const bool typing_here = box->editing && widget->has_focus;

    if (typing_here) {
        TS_BGColor(TS_COLOR_BLACK, 0);
    } else {
        TS_SetWidgetBG(widget);
    }
    if (!box->editing) {
        RefreshBuffer(box);
    }
    if (width <= 0) {
        return;
    }

    const int length = static_cast<int>(TS_UTF8Length(box->buffer));
    int written;
    if (length > width - 1) {
        const char *tail = TS_UTF8Skip(box->buffer, static_cast<unsigned int>(length - width + 2));
        TS_DrawCodeString(kCutMarker);
        TS_DrawUTF8String(tail);
        written = 1 + static_cast<int>(TS_UTF8Length(tail));
    } else {
        TS_DrawUTF8String(box->buffer);
        written = length;
    }

    if (typing_here) {
        // The next character goes where the typing cursor blinks (the last cell of a box too
        // narrow to show it).
        TS_NoteFocusCell(widget->x + (written < width ? written : width - 1), widget->y);
    }
    if (written < width && typing_here) {
        TS_BGColor(TS_COLOR_BLACK, 1);
        TS_DrawCodeString("_");
        ++written;
    }
    TS_DrawPaddedText("", width - written);
}

int InputBoxKeyPress(TS_Widget *widget, int key) {
    TS_InputBox *box = AsInputBox(widget);

    if (!box->editing) {
        if (key == KEY_ENTER) {
            if (IsIntegerBox(box)) {
                // A number is typed afresh; a text is extended.
                box->buffer[0] = '\0';
            } else {
                RefreshBuffer(box);
            }
            SetEditing(box, true);
            return 1;
        }
        if ((key == KEY_BACKSP || key == KEY_DEL) && !IsIntegerBox(box)) {
            // Clearing at rest is not a commit: no signal, and the key travels on.
            char *empty = strdup("");
            std::free(*StringVariable(box));
            *StringVariable(box) = empty;
        }
        return 0;
    }

    // While editing every key is taken, so Tab and the arrows cannot move the focus away.
    switch (key) {
    case KEY_ENTER:
        Commit(box);
        break;
    case KEY_ESC:
        SetEditing(box, false);
        break;
    case KEY_BACKSP:
        RemoveLastCharacter(box);
        break;
    default:
        AddCharacter(box, key);
        break;
    }
    return 1;
}

void InputBoxDestroy(TS_Widget *widget) {
    TS_InputBox *box = AsInputBox(widget);
    if (box->editing) {
        TS_SetInputMode(TS_INPUT_NORMAL);
    }
    std::free(box->buffer);
}

void InputBoxMousePress(TS_Widget *widget, int, int, int button) {
    if (button == KEY_MOUSE_LEFT && !AsInputBox(widget)->editing) {
        TS_WidgetKeyPress(widget, KEY_ENTER);
    }
}

void InputBoxFocusChange(TS_Widget *widget, int has_focus) {
    TS_InputBox *box = AsInputBox(widget);
    if (!has_focus && box->editing) {
        Commit(box);
    }
}

const TS_WidgetClass string_input_box_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = InputBoxSizeCalc,
    .draw = InputBoxDraw,
    .key_press = InputBoxKeyPress,
    .destroy = InputBoxDestroy,
    .mouse_press = InputBoxMousePress,
    .layout = nullptr,
    .focus_change = InputBoxFocusChange,
};

const TS_WidgetClass int_input_box_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = InputBoxSizeCalc,
    .draw = InputBoxDraw,
    .key_press = InputBoxKeyPress,
    .destroy = InputBoxDestroy,
    .mouse_press = InputBoxMousePress,
    .layout = nullptr,
    .focus_change = InputBoxFocusChange,
};

bool IsIntegerBox(const TS_InputBox *box) {
    return box->widget.cls == &int_input_box_class;
}

TS_InputBox *NewInputBox(const TS_WidgetClass *cls, void *value, int size) {
    if (size < 0) {
        size = 0;
    }
    auto *box = TS_AllocWidget<TS_InputBox>();
    TS_InitWidget(&box->widget, cls);
    box->size = size;
    box->buffer_size = size * 4 + 1;
    box->buffer = static_cast<char *>(std::calloc(static_cast<size_t>(box->buffer_size), 1));
    box->editing = 0;
    box->value = value;
    return box;
}

} // namespace

TS_InputBox *TS_NewInputBox(char **variable, int size) {
    return NewInputBox(&string_input_box_class, variable, size);
}

TS_InputBox *TS_NewIntInputBox(int *variable, int size) {
    return NewInputBox(&int_input_box_class, variable, size);
}
