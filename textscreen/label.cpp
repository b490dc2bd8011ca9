// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/label.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/utf8.h"

struct TS_Label {
    TS_Widget widget;
    // One copy of the text with every newline replaced by a terminator; `lines` points into it.
    char *text;
    char **lines;
    unsigned int text_width;
    unsigned int line_count;
    int fg;
};

static_assert(offsetof(TS_Label, widget) == 0);

namespace {

TS_Label *AsLabel(TS_Widget *widget) {
    return reinterpret_cast<TS_Label *>(widget);
}

// Pads with spaces through the clipped string call, so padding never escapes a scrolled view.
void DrawSpaces(unsigned int count) {
    static constexpr char spaces[] = "                                                            "
                                     "                    ";
    constexpr unsigned int chunk = sizeof(spaces) - 1;
    while (count > 0) {
        const unsigned int n = count < chunk ? count : chunk;
        TS_DrawUTF8String(spaces + chunk - n);
        count -= n;
    }
}

void LabelSizeCalc(TS_Widget *widget) {
    TS_Label *label = AsLabel(widget);
    widget->width = static_cast<int>(label->text_width);
    widget->height = static_cast<int>(label->line_count);
}

void LabelDraw(TS_Widget *widget) {
    TS_Label *label = AsLabel(widget);
    if (label->fg >= 0) {
        TS_FGColor(label->fg);
    }
    int x0, y0;
    TS_GetXY(&x0, &y0);
    const unsigned int width = widget->width > 0 ? static_cast<unsigned int>(widget->width) : 0;
    for (unsigned int i = 0; i < label->line_count; ++i) {
        TS_GotoXY(x0, y0 + static_cast<int>(i));
        const unsigned int length = TS_UTF8Length(label->lines[i]);
        // Offsets are measured against the widest line, not the cell the table gave the label.
        unsigned int offset = 0;
        if (widget->alignment == TS_ALIGN_CENTER) {
            offset = (label->text_width - length) / 2;
        } else if (widget->alignment == TS_ALIGN_RIGHT) {
            offset = label->text_width - length;
        }
        DrawSpaces(offset);
        TS_DrawUTF8String(label->lines[i]);
        if (offset + length < width) {
            DrawSpaces(width - offset - length);
        }
    }
}

void LabelDestroy(TS_Widget *widget) {
    TS_Label *label = AsLabel(widget);
    std::free(label->text);
    std::free(label->lines);
    label->text = nullptr;
    label->lines = nullptr;
}

const TS_WidgetClass label_class = {
    .selectable = TS_NeverSelectable,
    .size_calc = LabelSizeCalc,
    .draw = LabelDraw,
    .key_press = nullptr,
    .destroy = LabelDestroy,
    .mouse_press = nullptr,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

TS_Label *TS_NewLabel(const char *text) {
    auto *label = TS_AllocWidget<TS_Label>();
    TS_InitWidget(&label->widget, &label_class);
    label->fg = -1;
    TS_SetLabel(label, text);
    return label;
}

void TS_SetLabel(TS_Label *label, const char *text) {
    TS_RequestDesktopPass();
    // Copy before releasing the old text: the new one may point into it.
    const size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(size));
    std::memcpy(copy, text, size);
    LabelDestroy(&label->widget);
    label->text = copy;

    // Counted in the copy: `text` may have been the old text, which is gone now.
    label->line_count = 1;
    for (const char *p = copy; *p != '\0'; ++p) {
        if (*p == '\n') {
            ++label->line_count;
        }
    }
    label->lines = static_cast<char **>(std::malloc(sizeof(char *) * label->line_count));

    label->text_width = 0;
    char *line = label->text;
    for (unsigned int i = 0; i < label->line_count; ++i) {
        char *end = std::strchr(line, '\n');
        if (end != nullptr) {
            *end = '\0';
        }
        label->lines[i] = line;
        const unsigned int length = TS_UTF8Length(line);
        if (length > label->text_width) {
            label->text_width = length;
        }
        line = end != nullptr ? end + 1 : nullptr;
    }
}

void TS_SetLabelFgColor(TS_Label *label, int color) {
    TS_RequestDesktopPass();
    label->fg = color;
}
