// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/widget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/format.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/screen.h"
#include "textscreen/window.h"

// Drives any widget through its class table: optional slots are tested for null, while size_calc,
// draw and destroy are called directly. Signals live in a separately allocated, reference-counted
// list made by TS_InitWidget, which must run before the other calls on a record. Setting focus or
// alignment, destroying and emitting first request a desktop pass, even when nothing then changes.
// Handlers run synchronously inside TS_EmitSignal, in the order they were connected.
struct TS_SignalList {
    struct Entry {
        std::string name;
        TS_SignalHandler handler;
        void *user_data;
    };

    // The widget holds one reference and every emission in progress holds another, so a handler
    // may destroy the emitting widget without pulling the list from under the emission.
    int refcount = 1;
    std::vector<Entry> entries;
};

namespace {

void ReleaseSignalList(TS_SignalList *list) {
    // Whoever lets go last frees the list: the destroyed widget or the outermost emission still
    // running.
    if (--list->refcount == 0) {
        delete list;
    }
}

} // namespace

int TS_AlwaysSelectable(TS_Widget *) {
    return 1;
}

int TS_NeverSelectable(TS_Widget *) {
    return 0;
}

// Sets only these fields; position, size and whatever follows the header keep the zeros from
// TS_AllocWidget. A second call on the same record would leak its first signal list.
void TS_InitWidget(TS_Widget *widget, const TS_WidgetClass *cls) {
    widget->cls = cls;
    widget->signals = new TS_SignalList;
    widget->alignment = TS_ALIGN_LEFT;
    widget->has_focus = 0;
    widget->parent = nullptr;
}

void TS_CalcWidgetSize(TS_Widget *widget) {
    widget->cls->size_calc(widget);
}

void TS_DrawWidget(TS_Widget *widget) {
    // Restoring the colors after the draw lets a widget kind change them without tinting the next
    // widget.
    TS_SavedColors colors;
    TS_SaveColors(&colors);
    TS_GotoXY(widget->x, widget->y);
    widget->cls->draw(widget);
    TS_RestoreColors(&colors);
}

int TS_WidgetKeyPress(TS_Widget *widget, int key) {
    if (widget->cls->key_press == nullptr) {
        return 0;
    }
    return widget->cls->key_press(widget, key);
}

void TS_WidgetMousePress(TS_Widget *widget, int x, int y, int button) {
    if (widget->cls->mouse_press != nullptr) {
        widget->cls->mouse_press(widget, x, y, button);
    }
}

void TS_LayoutWidget(TS_Widget *widget) {
    if (widget->cls->layout != nullptr) {
        widget->cls->layout(widget);
    }
}

int TS_SelectableWidget(TS_Widget *widget) {
    if (widget->cls->selectable == nullptr) {
        return 0;
    }
    return widget->cls->selectable(widget);
}

void TS_SetWidgetFocus(TS_Widget *widget, int has_focus) {
    TS_RequestDesktopPass();
    // An unchanged focus returns before the hook, so focus_change sees only transitions.
    if (widget == nullptr || widget->has_focus == has_focus) {
        return;
    }
    // Stored before the hook runs, so focus_change can already read the new state from the widget.
    widget->has_focus = has_focus;
    if (widget->cls->focus_change != nullptr) {
        widget->cls->focus_change(widget, has_focus);
    }
}

void TS_SetWidgetAlign(TS_Widget *widget, int alignment) {
    TS_RequestDesktopPass();
    widget->alignment = alignment;
}

void TS_DestroyWidget(TS_Widget *widget) {
    TS_RequestDesktopPass();
    if (widget == nullptr) {
        return;
    }
    // The order matters: destroy may still use the record and its signals, the list is released
    // next, and free() comes last because widget->signals is read from the record.
    widget->cls->destroy(widget);
    ReleaseSignalList(widget->signals);
    std::free(widget);
}

void TS_SignalConnect(TS_Widget *widget, const char *signal_name, TS_SignalHandler handler,
                      void *user_data) {
    // The name is copied into the entry, so the caller's text need not outlive this call.
    // Connecting the same handler twice makes it run twice.
    widget->signals->entries.push_back({signal_name, handler, user_data});
}

void TS_EmitSignal(TS_Widget *widget, const char *signal_name) {
    TS_RequestDesktopPass();
    TS_SignalList *list = widget->signals;
    ++list->refcount;
    // The size is read on every step: a handler connected during the emission is called too.
    // Entries may move when a handler connects another, so nothing is held across a call.
    for (size_t i = 0; i < list->entries.size(); ++i) {
        if (list->entries[i].name == signal_name) {
            TS_SignalHandler handler = list->entries[i].handler;
            void *user_data = list->entries[i].user_data;
            handler(widget, user_data);
        }
    }
    ReleaseSignalList(list);
}

int TS_HoveringOverWidget(TS_Widget *widget) {
    TS_Window *active = TS_GetActiveWindow();
    if (active == nullptr || widget == nullptr) {
        return 0;
    }
    const TS_Widget *owner = widget;
    // Climbs the parent chain to the active window's own header. A widget whose chain ends without
    // meeting it, such as one in a window behind, does not count as hovered.
    while (owner != nullptr && owner != TS_WIDGET(active)) {
        owner = owner->parent;
    }
    if (owner == nullptr) {
        return 0;
    }
    return TS_PointerInArea(widget->x, widget->y, widget->width, widget->height);
}

void TS_SetWidgetBG(TS_Widget *widget) {
    // Focus wins over hovering; with neither, the background stays as the caller left it.
    if (widget->has_focus) {
        // Where the highlight is, a reader of the screen belongs too.
        TS_NoteFocusCell(widget->x, widget->y);
        TS_BGColor(TS_COLOR_GREY, 0);
    } else if (TS_HoveringOverWidget(widget)) {
        TS_BGColor(TS_COLOR_CYAN, 0);
    }
}

void TS_StringCopy(char *dest, const char *src, size_t size) {
    if (size == 0) {
        return;
    }
    // strncpy writes no terminator when src fills the space, hence the explicit one below. With
    // size 4, "music" becomes "mus".
    std::strncpy(dest, src, size - 1);
    dest[size - 1] = '\0';
}

int TS_snprintf(char *buf, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = TS_vsnprintf(buf, size, format, args);
    va_end(args);
    return result;
}

int TS_vsnprintf(char *buf, size_t size, const char *format, va_list args) {
    return PL_FormatBounded(buf, size, format, args);
}
