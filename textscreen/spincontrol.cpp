// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/spincontrol.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/keys.h"
#include "textscreen/screen.h"

struct TS_SpinControl {
    // Which member is live follows `kind`.
    union Number {
        int i;
        float f;
    };
    union Variable {
        int *i;
        float *f;
    };

    TS_Widget widget;
    int kind;
    Number min;
    Number max;
    Variable value;
    Number step;
    int editing;
    char *buffer;
    int buffer_size;
};
static_assert(offsetof(TS_SpinControl, widget) == 0);

namespace {

constexpr int kIntegerKind = 0;
constexpr int kFloatKind = 1;
constexpr int kBufferSize = 25;
// The arrow and the space beside it, on each side of the number field.
constexpr int kArrowCells = 2;

TS_SpinControl *AsSpinControl(TS_Widget *widget) {
    return reinterpret_cast<TS_SpinControl *>(widget);
}

// In double precision: the float logarithm of 0.1 rounds just past ln 10 and would give 2.
int Decimals(const TS_SpinControl *spin) {
    const double step = spin->step.f;
    return static_cast<int>(std::ceil(-std::log(step) / 2.302585092994046));
}

int PrintedLength(int number) {
    char text[16];
    return TS_snprintf(text, sizeof(text), "%i", number);
}

// The integer part of a float, saturated so that huge or invalid bounds cannot overflow the cast.
int IntegerPart(float number) {
    if (std::isnan(number)) {
        return 0;
    }
    if (number >= 2147483647.0f) {
        return INT_MAX;
    }
    if (number <= -2147483648.0f) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

int NumberWidth(const TS_SpinControl *spin) {
    if (spin->kind == kIntegerKind) {
        int min_length = PrintedLength(spin->min.i);
        int max_length = PrintedLength(spin->max.i);
        return min_length > max_length ? min_length : max_length;
    }
    const int decimals = Decimals(spin);
    const int fraction = decimals != 0 ? decimals + 1 : 0;
    int min_length = PrintedLength(IntegerPart(spin->min.f)) + fraction;
    int max_length = PrintedLength(IntegerPart(spin->max.f)) + fraction;
    return min_length > max_length ? min_length : max_length;
}

void FormatValue(TS_SpinControl *spin) {
    const auto size = static_cast<size_t>(spin->buffer_size);
    if (spin->kind == kIntegerKind) {
        TS_snprintf(spin->buffer, size, "%i", *spin->value.i);
        return;
    }
    const int decimals = Decimals(spin);
    char format[16];
    if (decimals < 1) {
        TS_StringCopy(format, "%.1f", sizeof(format));
    } else {
        TS_snprintf(format, sizeof(format), "%%.%if", decimals);
    }
    TS_snprintf(spin->buffer, size, format, static_cast<double>(*spin->value.f));
}

// Integer values are stepped and parsed in a wider type, so that stepping past the ends of the
// int range or typing a number beyond it lands on a bound instead of overflowing.
void StoreClamped(TS_SpinControl *spin, long long number) {
    if (number > spin->max.i) {
        number = spin->max.i;
    } else if (number < spin->min.i) {
        number = spin->min.i;
    }
    *spin->value.i = static_cast<int>(number);
}

void StoreClamped(TS_SpinControl *spin, float number) {
    if (number > spin->max.f) {
        number = spin->max.f;
    } else if (number < spin->min.f) {
        number = spin->min.f;
    }
    *spin->value.f = number;
}

void Step(TS_SpinControl *spin, int direction) {
    if (spin->kind == kIntegerKind) {
        StoreClamped(spin, static_cast<long long>(*spin->value.i) +
                               static_cast<long long>(direction) * spin->step.i);
    } else if (direction < 0) {
        StoreClamped(spin, *spin->value.f - spin->step.f);
    } else {
        StoreClamped(spin, *spin->value.f + spin->step.f);
    }
}

// Reads the number at the start of the buffer; whatever follows it is ignored, and no number at
// all reads as 0.
void Commit(TS_SpinControl *spin) {
    if (spin->kind == kIntegerKind) {
        const long long number = std::strtoll(spin->buffer, nullptr, 10);
        spin->editing = 0;
        StoreClamped(spin, number);
    } else {
        const auto number = static_cast<float>(std::strtod(spin->buffer, nullptr));
        spin->editing = 0;
        StoreClamped(spin, number);
    }
}

bool IsNumberKey(int key) {
    return key == '-' || key == '.' || (key >= '0' && key <= '9');
}

int SpinControlKeyPressEditing(TS_SpinControl *spin, int key) {
    const size_t length = std::strlen(spin->buffer);
    if (key == KEY_ENTER) {
        Commit(spin);
        return 1;
    }
    if (key == KEY_ESC) {
        spin->editing = 0;
        return 1;
    }
    if (key == KEY_BACKSP) {
        if (length > 0) {
            spin->buffer[length - 1] = '\0';
        }
        return 1;
    }
    if (IsNumberKey(key)) {
        if (length < static_cast<size_t>(NumberWidth(spin)) &&
            length < static_cast<size_t>(spin->buffer_size - 2)) {
            spin->buffer[length] = static_cast<char>(key);
            spin->buffer[length + 1] = '\0';
        }
        return 1;
    }
    // Tab and the arrows go on to the table, whose focus change commits the typed text.
    return 0;
}

int SpinControlKeyPress(TS_Widget *widget, int key) {
    TS_SpinControl *spin = AsSpinControl(widget);
    if (spin->editing) {
        return SpinControlKeyPressEditing(spin, key);
    }
    switch (key) {
    case KEY_ENTER:
        // Unlike the input box, typing stays in the normal input mode: only digits, signs and
        // points are wanted, and they arrive as plain key codes.
        spin->editing = 1;
        spin->buffer[0] = '\0';
        return 1;
    case KEY_LEFT:
        Step(spin, -1);
        return 1;
    case KEY_RIGHT:
        Step(spin, 1);
        return 1;
    default:
        return 0;
    }
}

void SpinControlSizeCalc(TS_Widget *widget) {
    widget->width = NumberWidth(AsSpinControl(widget)) + 5;
    widget->height = 1;
}

void SpinControlDraw(TS_Widget *widget) {
    TS_SpinControl *spin = AsSpinControl(widget);
    TS_SavedColors colors;
    TS_SaveColors(&colors);

    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    // Code-page characters 27 and 26 are the left and right arrows.
    TS_DrawCodeString("\x1b ");
    TS_RestoreColors(&colors);

    if (widget->has_focus && spin->editing) {
        TS_BGColor(TS_COLOR_BLACK, 0);
    } else {
        TS_SetWidgetBG(widget);
    }
    if (!spin->editing) {
        FormatValue(spin);
    }
    const int field = widget->width - 2 * kArrowCells;
    const int padding = field - static_cast<int>(std::strlen(spin->buffer));
    if (padding > 0) {
        TS_DrawCodeString(std::string(static_cast<size_t>(padding), ' ').c_str());
    }
    TS_DrawCodeString(spin->buffer);
    if (widget->has_focus && spin->editing) {
        // Digits are typed at the end of the number.
        int x, y;
        TS_GetXY(&x, &y);
        TS_NoteFocusCell(x, y);
    }

    TS_RestoreColors(&colors);
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    TS_DrawCodeString(" \x1a");
}

void SpinControlDestroy(TS_Widget *widget) {
    std::free(AsSpinControl(widget)->buffer);
}

// Any button and the wheel step the number when the pointer is on an arrow. Going through the key
// press means that clicks do nothing while the user is typing.
void SpinControlMousePress(TS_Widget *widget, int x, int, int) {
    // Unsigned, so that a point left of the control counts as far right of it.
    const unsigned column = static_cast<unsigned>(x) - static_cast<unsigned>(widget->x);
    if (column < static_cast<unsigned>(kArrowCells)) {
        SpinControlKeyPress(widget, KEY_LEFT);
    } else if (column >= static_cast<unsigned>(widget->width - kArrowCells)) {
        SpinControlKeyPress(widget, KEY_RIGHT);
    }
}

// Gaining or losing the focus commits, so typed text is kept when Tab or a click moves away, and
// a float value is stored as shown. At rest the buffer is refreshed first: it may predate a step
// made since the last draw, or hold nothing yet when no draw has happened, and committing stale
// text would undo the step or store 0.
void SpinControlFocusChange(TS_Widget *widget, int) {
    TS_SpinControl *spin = AsSpinControl(widget);
    if (!spin->editing) {
        FormatValue(spin);
    }
    Commit(spin);
}

const TS_WidgetClass spincontrol_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = SpinControlSizeCalc,
    .draw = SpinControlDraw,
    .key_press = SpinControlKeyPress,
    .destroy = SpinControlDestroy,
    .mouse_press = SpinControlMousePress,
    .layout = nullptr,
    .focus_change = SpinControlFocusChange,
};

TS_SpinControl *NewSpinControl(int kind) {
    auto *spin = TS_AllocWidget<TS_SpinControl>();
    TS_InitWidget(&spin->widget, &spincontrol_class);
    spin->kind = kind;
    spin->editing = 0;
    spin->buffer = static_cast<char *>(std::calloc(kBufferSize, 1));
    spin->buffer_size = kBufferSize;
    return spin;
}

} // namespace

TS_SpinControl *TS_NewSpinControl(int *value, int min, int max) {
    TS_SpinControl *spin = NewSpinControl(kIntegerKind);
    spin->value.i = value;
    spin->min.i = min;
    spin->max.i = max;
    spin->step.i = 1;
    return spin;
}

TS_SpinControl *TS_NewFloatSpinControl(float *value, float min, float max) {
    TS_SpinControl *spin = NewSpinControl(kFloatKind);
    spin->value.f = value;
    spin->min.f = min;
    spin->max.f = max;
    spin->step.f = 0.1f;
    return spin;
}
