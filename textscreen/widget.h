// SPDX-License-Identifier: GPL-2.0-or-later
// The common header of every widget, the table of operations of a widget kind, the generic calls
// that drive any widget, and signals connected and emitted by name.
//
//   // A kind of widget: a record that starts with the header, and its class table.
//   struct Lamp { TS_Widget widget; int on; };
//   void LampSize(TS_Widget *w) { w->width = 3; w->height = 1; }
//   void LampDraw(TS_Widget *w) {
//       TS_DrawCodeString(reinterpret_cast<Lamp *>(w)->on ? "(*)" : "( )");
//   }
//   void LampDestroy(TS_Widget *) {}
//   const TS_WidgetClass lamp_class = {.selectable = TS_NeverSelectable,
//                                         .size_calc = LampSize, .draw = LampDraw,
//                                         .destroy = LampDestroy};
//   Lamp *lamp = TS_AllocWidget<Lamp>();
//   TS_InitWidget(&lamp->widget, &lamp_class);
//   TS_SignalConnect(&lamp->widget, "changed", Handler, nullptr);  // by name
//   TS_EmitSignal(&lamp->widget, "changed");                      // runs Handler
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

struct TS_Widget;
struct TS_SignalList;

enum {
    TS_ALIGN_LEFT = 0,
    TS_ALIGN_CENTER = 1,
    TS_ALIGN_RIGHT = 2,
};

using TS_SelectableFunc = int (*)(TS_Widget *widget);
using TS_SizeCalcFunc = void (*)(TS_Widget *widget);
using TS_DrawFunc = void (*)(TS_Widget *widget);
using TS_KeyPressFunc = int (*)(TS_Widget *widget, int key);
using TS_DestroyFunc = void (*)(TS_Widget *widget);
using TS_MousePressFunc = void (*)(TS_Widget *widget, int x, int y, int button);
using TS_LayoutFunc = void (*)(TS_Widget *widget);
using TS_FocusChangeFunc = void (*)(TS_Widget *widget, int has_focus);

// The operations of one widget kind. The passes run in a fixed order: size_calc runs bottom-up
// (children first) and sees no position; layout runs top-down once the parent has set the
// widget's x, y, width and height; draw and mouse_press see the last layout and never change
// sizes. size_calc, draw and destroy are required; the other slots may be null and are skipped.
struct TS_WidgetClass {
    TS_SelectableFunc selectable;
    TS_SizeCalcFunc size_calc;
    TS_DrawFunc draw;
    TS_KeyPressFunc key_press;
    TS_DestroyFunc destroy;
    TS_MousePressFunc mouse_press;
    TS_LayoutFunc layout;
    TS_FocusChangeFunc focus_change;
};

struct TS_Widget {
    const TS_WidgetClass *cls;
    TS_SignalList *signals;
    int alignment;
    int has_focus;
    int x, y;
    int width, height;
    TS_Widget *parent;
};

using TS_SignalHandler = void (*)(TS_Widget *widget, void *user_data);

// Every widget record starts with its TS_Widget header, so a record pointer and its header
// pointer are interchangeable. TS_WIDGET converts a record pointer for the generic calls.
#define TS_WIDGET(record) (reinterpret_cast<TS_Widget *>(record))

// A pointer that may stand for a widget in the calls that add widgets to containers: the header
// itself, any widget record (possibly incomplete outside its own file), or nullptr.
template <typename T>
concept TS_WidgetPointer = std::is_null_pointer_v<T> ||
    (std::is_pointer_v<T> &&std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>);

template <TS_WidgetPointer T>
TS_Widget *TS_ToWidget(T record) {
    if constexpr (std::is_null_pointer_v<T>) {
        return nullptr;
    } else {
        return reinterpret_cast<TS_Widget *>(
            const_cast<std::remove_cv_t<std::remove_pointer_t<T>> *>(record));
    }
}

// Widget records are plain structs, zero-filled at allocation. TS_DestroyWidget releases the
// record with free() after the kind's destroy, so every record must come from here (or calloc).
template <typename Record>
Record *TS_AllocWidget() {
    static_assert(std::is_trivially_destructible_v<Record>,
                  "widget records are freed without running destructors");
    return static_cast<Record *>(std::calloc(1, sizeof(Record)));
}

int TS_AlwaysSelectable(TS_Widget *widget);
int TS_NeverSelectable(TS_Widget *widget);

void TS_InitWidget(TS_Widget *widget, const TS_WidgetClass *cls);
void TS_CalcWidgetSize(TS_Widget *widget);
void TS_DrawWidget(TS_Widget *widget);
int TS_WidgetKeyPress(TS_Widget *widget, int key);
void TS_WidgetMousePress(TS_Widget *widget, int x, int y, int button);
void TS_LayoutWidget(TS_Widget *widget);
int TS_SelectableWidget(TS_Widget *widget);
void TS_SetWidgetFocus(TS_Widget *widget, int has_focus);
void TS_SetWidgetAlign(TS_Widget *widget, int alignment);
void TS_DestroyWidget(TS_Widget *widget);

void TS_SignalConnect(TS_Widget *widget, const char *signal_name, TS_SignalHandler handler,
                      void *user_data);
void TS_EmitSignal(TS_Widget *widget, const char *signal_name);

int TS_HoveringOverWidget(TS_Widget *widget);
void TS_SetWidgetBG(TS_Widget *widget);

void TS_StringCopy(char *dest, const char *src, size_t size);
int TS_snprintf(char *buf, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int TS_vsnprintf(char *buf, size_t size, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));
