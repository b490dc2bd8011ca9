// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/window.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "textscreen/button.h"
#include "textscreen/desktop.h"
#include "textscreen/draw.h"
#include "textscreen/input.h"
#include "textscreen/keys.h"
#include "textscreen/label.h"
#include "textscreen/screen.h"
#include "textscreen/separator.h"
#include "textscreen/utf8.h"

// Builds, lays out, draws and feeds input to framed windows whose content is a one-column table
// and whose actions are widgets kept outside that table. TS_NewWindow puts the window on the
// desktop with default actions; TS_CloseWindow takes it off and releases the title, the actions
// and the window. Drawing and mouse handling both run TS_LayoutWindow first, so clicks are tested
// against freshly computed rectangles. Input is offered to one receiver after another until one
// takes it. Actions do their work through the "pressed" signal, whose handlers may close the
// window.
static_assert(offsetof(TS_Window, table) == 0);
// Both asserts back the casts between a record and its widget header, which hold only while the
// header is at offset 0.
static_assert(offsetof(TS_WindowAction, widget) == 0);

namespace {

TS_WindowAction *AsAction(TS_Widget *widget) {
    return reinterpret_cast<TS_WindowAction *>(widget);
}

// Mouse buttons arrive as key codes in a block of 16 from KEY_MOUSE_BASE, so TS_WindowKeyPress can
// serve keys and clicks alike.
bool IsMouseCode(int key) {
    return key >= KEY_MOUSE_BASE && key < KEY_MOUSE_BASE + 16;
}

int AsciiLower(int key) {
    return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

// The right and bottom edges are exclusive: a widget at x 10 with width 5 covers columns 10 to 14,
// so two adjacent widgets never both claim a cell.
bool Contains(const TS_Widget *widget, int x, int y) {
    return x >= widget->x && x < widget->x + widget->width && y >= widget->y &&
           y < widget->y + widget->height;
}

void ActionSizeCalc(TS_Widget *widget) {
    TS_WindowAction *action = AsAction(widget);
    char keybuf[10];
    TS_GetKeyDescription(action->key, keybuf, sizeof(keybuf));
    // The 3 covers the leading space, the "=" and the trailing space that ActionDraw writes. "F10"
    // with "Test" takes 3 + 4 + 3 = 10 cells. A change to the drawn text must be matched here.
    widget->width = static_cast<int>(TS_UTF8Length(action->label) + TS_UTF8Length(keybuf)) + 3;
    widget->height = 1;
}

void ActionDraw(TS_Widget *widget) {
    TS_WindowAction *action = AsAction(widget);
    char keybuf[10];
    TS_GetKeyDescription(action->key, keybuf, sizeof(keybuf));

    if (TS_HoveringOverWidget(widget)) {
        TS_BGColor(TS_COLOR_BLACK, 0);
    }
    TS_DrawUTF8String(" ");
    TS_FGColor(TS_COLOR_BRIGHT_GREEN);
    TS_DrawUTF8String(keybuf);
    TS_FGColor(TS_COLOR_BRIGHT_CYAN);
    TS_DrawUTF8String("=");
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);
    TS_DrawUTF8String(action->label);
    TS_DrawUTF8String(" ");
}

int ActionKeyPress(TS_Widget *widget, int key) {
    // Folding both sides makes an action on 'a' answer to 'A' as well; codes other than capital
    // letters compare as they are.
    if (AsciiLower(key) == AsciiLower(AsAction(widget)->key)) {
        // The handler may close the window and free this action, so the widget is not touched
        // after the emission.
        TS_EmitSignal(widget, "pressed");
        return 1;
    }
    return 0;
}

void ActionDestroy(TS_Widget *widget) {
    free(AsAction(widget)->label);
}

void ActionMousePress(TS_Widget *widget, int, int, int button) {
    if (TS_IsActivationClick(button)) {
        // Passing the action's own key guarantees a match, so a click emits the same signal as the
        // key.
        ActionKeyPress(widget, AsAction(widget)->key);
    }
}

const TS_WidgetClass action_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = ActionSizeCalc,
    .draw = ActionDraw,
    .key_press = ActionKeyPress,
    .destroy = ActionDestroy,
    .mouse_press = ActionMousePress,
    .layout = nullptr,
    .focus_change = nullptr,
};

void CloseWindowHandler(TS_Widget *, void *user_data) {
    // This runs inside the "pressed" emission of an action that TS_CloseWindow destroys; the
    // emission's own reference keeps the signal list alive until it ends.
    TS_CloseWindow(static_cast<TS_Window *>(user_data));
}

// The selected control acts as if Enter had been pressed on it.
void SelectHandler(TS_Widget *, void *user_data) {
    // The key goes straight to the content. Through TS_WindowKeyPress, an Enter that no control
    // takes would reach the select action again and recurse without end.
    TS_WidgetKeyPress(TS_WIDGET(user_data), KEY_ENTER);
}

TS_WindowAction *NewConnectedAction(int key, const char *label, TS_SignalHandler handler,
                                    TS_Window *window) {
    TS_WindowAction *action = TS_NewWindowAction(key, label);
    TS_SignalConnect(&action->widget, "pressed", handler, window);
    return action;
}

// The horizontal and vertical alignments share their values, so one rule reads both anchors.
static_assert(int{TS_HORIZ_LEFT} == int{TS_VERT_TOP} && int{TS_HORIZ_RIGHT} == int{TS_VERT_BOTTOM});

int AnchoredStart(int anchor, int size, int align) {
    switch (align) {
    case TS_HORIZ_LEFT:
        return anchor;
    case TS_HORIZ_RIGHT:
        // The anchor is the last cell covered: anchor 79 with size 20 starts at 60.
        return anchor - size + 1;
    default:
        // Integer division decides the rounding: anchor 40 with size 21 starts at 30, with size 20
        // also at 30.
        return anchor - size / 2;
    }
}

} // namespace

TS_Window *TS_NewWindow(const char *title) {
    auto *window = TS_AllocWidget<TS_Window>();
    TS_InitTable(&window->table, 1);

    window->title = title != nullptr ? strdup(title) : nullptr;
    window->anchor_x = TS_SCREEN_W / 2;
    window->anchor_y = TS_SCREEN_H / 2;
    window->horiz_align = TS_HORIZ_CENTER;
    window->vert_align = TS_VERT_CENTER;

    // Lands on the divider below the title, or invisibly on the top border without one.
    TS_AddToTable(&window->table, TS_WIDGET(TS_NewSeparator(nullptr)));

    TS_AddDesktopWindow(window);

    TS_SetWindowAction(window, TS_ACTION_LEFT, TS_NewWindowCloseAction(window));
    TS_SetWindowAction(window, TS_ACTION_RIGHT, TS_NewWindowSelectAction(window));
    return window;
}

void TS_CloseWindow(TS_Window *window) {
    // Handlers of "closed" still see the window on the desktop.
    TS_EmitSignal(TS_WIDGET(window), "closed");
    // Must come before anything is freed, so that the desktop does not keep a half-destroyed
    // window.
    TS_RemoveDesktopWindow(window);

    free(window->title);
    window->title = nullptr;
    for (TS_WindowAction *&action : window->actions) {
        if (action != nullptr) {
            // The actions are held by the window's own array, not added to its table, so they are
            // released here, before the record that points to them goes.
            TS_DestroyWidget(&action->widget);
            action = nullptr;
        }
    }
    // The window and its table header share one address, so this runs the table class's destroy
    // and then frees the whole TS_Window.
    TS_DestroyWidget(TS_WIDGET(window));
}

void TS_SetWindowPosition(TS_Window *window, int horiz_align, int vert_align, int x, int y) {
    TS_RequestDesktopPass();
    window->horiz_align = horiz_align;
    window->vert_align = vert_align;
    window->anchor_x = x;
    window->anchor_y = y;
}

void TS_SetWindowAction(TS_Window *window, int index, TS_WindowAction *action) {
    TS_RequestDesktopPass();
    // The index must be 0 to 2, one of the TS_ACTION constants. Slot is a reference, so assigning
    // to it below updates the window's array.
    TS_WindowAction *&slot = window->actions[index];
    // Storing the action already there must not destroy it.
    if (slot == action) {
        return;
    }
    if (slot != nullptr) {
        TS_DestroyWidget(&slot->widget);
    }
    slot = action;
    if (action != nullptr) {
        // TS_HoveringOverWidget follows this link to find the window; without it the action would
        // never show its hover color.
        action->widget.parent = TS_WIDGET(window);
    }
}

// There is room for one listener: a second call replaces the first, and null removes it.
void TS_SetWindowKeyListener(TS_Window *window, TS_WindowKeyListener listener, void *user_data) {
    window->key_listener = listener;
    window->key_listener_data = user_data;
}

void TS_SetWindowMouseListener(TS_Window *window, TS_WindowMouseListener listener,
                               void *user_data) {
    window->mouse_listener = listener;
    window->mouse_listener_data = user_data;
}

void TS_SetWindowHelpURL(TS_Window *window, const char *url) {
    TS_RequestDesktopPass();
    window->help_url = url;
}

void TS_OpenWindowHelpURL(TS_Window *window) {
    if (window->help_url != nullptr) {
        PL_OpenURL(window->help_url);
    }
}

void TS_LayoutWindow(TS_Window *window) {
    TS_Widget *content = TS_WIDGET(window);

    // Measuring comes first because the frame is derived from the sizes. Laying out the content
    // comes last, once its position and final width are set.
    TS_CalcWidgetSize(content);
    int content_w = content->width;
    int content_h = content->height;

    int actions_w = 0;
    int actions_h = 0;
    for (TS_WindowAction *action : window->actions) {
        if (action != nullptr) {
            TS_CalcWidgetSize(&action->widget);
            actions_w += action->widget.width;
            if (action->widget.height > actions_h) {
                actions_h = action->widget.height;
            }
        }
    }

    // Content keeps a blank column on each side, while actions may use the full inner width.
    // Content 20 wide with actions totalling 26 gives an inner width of 26, a frame of 28 and
    // content widened to 24.
    int inner_w = actions_w > content_w + 2 ? actions_w : content_w + 2;

    window->frame_w = inner_w + 2;
    // A title adds the top border, the title row and the bottom border; the divider shares the
    // content's first row. Without a title that first row lies on the top border, leaving only the
    // bottom one to add. Content 5 rows high gives 8 or 6, and one row of actions adds 2 for
    // itself and its separator.
    window->frame_h = content_h + (window->title != nullptr ? 3 : 1);
    if (actions_h > 0) {
        window->frame_h += actions_h + 1;
    }
    window->frame_x = AnchoredStart(window->anchor_x, window->frame_w, window->horiz_align);
    window->frame_y = AnchoredStart(window->anchor_y, window->frame_h, window->vert_align);

    content->width = inner_w - 2;
    content->x = window->frame_x + 2;
    content->y = window->frame_y + (window->title != nullptr ? 2 : 0);

    // The actions sit just above the bottom border: frame_y 5, frame_h 10 and actions_h 1 give row
    // 13, with the border on row 14.
    int actions_y = window->frame_y + window->frame_h - 1 - actions_h;
    TS_WindowAction *left = window->actions[TS_ACTION_LEFT];
    TS_WindowAction *center = window->actions[TS_ACTION_CENTER];
    TS_WindowAction *right = window->actions[TS_ACTION_RIGHT];
    int left_w = left != nullptr ? left->widget.width : 0;
    int right_w = right != nullptr ? right->widget.width : 0;
    if (left != nullptr) {
        left->widget.x = window->frame_x + 1;
        left->widget.y = actions_y;
    }
    if (right != nullptr) {
        right->widget.x = window->frame_x + window->frame_w - 1 - right_w;
        right->widget.y = actions_y;
    }
    if (center != nullptr) {
        // The center action is centered in the gap between its neighbors, not in the frame. With
        // frame_x 10, frame_w 40 and widths 11, 10 and 14, spare is 5 and x is 10 + 11 + 2 = 23.
        // The frame is at least 2 wider than all actions together, so the subtraction does not go
        // below zero.
        unsigned int spare =
            static_cast<unsigned int>(window->frame_w - left_w - right_w - center->widget.width);
        center->widget.x =
            static_cast<int>(static_cast<unsigned int>(window->frame_x + left_w) + spare / 2);
        center->widget.y = actions_y;
    }

    TS_LayoutWidget(content);
}

void TS_DrawWindow(TS_Window *window) {
    TS_Widget *content = TS_WIDGET(window);
    TS_LayoutWindow(window);

    TS_BGColor(content->has_focus ? TS_COLOR_BLUE : TS_COLOR_BLACK, 0);
    TS_FGColor(TS_COLOR_BRIGHT_WHITE);

    TS_DrawWindowFrame(window->title, window->frame_x, window->frame_y, window->frame_w,
                       window->frame_h);
    // Below the content's own separator, which sits on the divider or the top border, begins
    // what a window without a control to choose says; a focused control notes itself instead.
    if (content->has_focus) {
        TS_NoteFocusCell(content->x, content->y + 1);
    }
    TS_DrawWidget(content);

    // Only a window with actions leaves rows between its content and the bottom border.
    int below_content = content->y + content->height;
    // For a titled window with content 5 rows high, the content ends at offset 7. Without actions
    // the bottom border is also at 7 and nothing is drawn; with one row of actions the border is
    // at 9, so the separator takes 7 and the actions 8.
    if (below_content < window->frame_y + window->frame_h - 1) {
        TS_DrawSeparator(window->frame_x, below_content, window->frame_w);
        for (TS_WindowAction *action : window->actions) {
            if (action != nullptr) {
                TS_DrawWidget(&action->widget);
            }
        }
    }
}

int TS_WindowKeyPress(TS_Window *window, int key) {
    // Whoever takes the key may close the window, so nothing of it is touched afterwards.
    if (!IsMouseCode(key)) {
        if (window->key_listener != nullptr &&
            window->key_listener(window, key, window->key_listener_data) != 0) {
            return 1;
        }
        // Content comes before the actions, so a control that uses Enter or Escape itself keeps
        // Select or Close from firing.
        if (TS_WidgetKeyPress(TS_WIDGET(window), key)) {
            return 1;
        }
        for (TS_WindowAction *action : window->actions) {
            if (action != nullptr && TS_WidgetKeyPress(&action->widget, key)) {
                return 1;
            }
        }
        return 0;
    }

    // Handlers may have changed the content or the position since the last draw, so the rectangles
    // are recomputed before the pointer is tested against them.
    TS_LayoutWindow(window);
    int x, y;
    TS_GetMousePosition(&x, &y);

    if (window->mouse_listener != nullptr &&
        window->mouse_listener(window, x, y, key, window->mouse_listener_data) != 0) {
        return 1;
    }
    if (Contains(TS_WIDGET(window), x, y)) {
        TS_WidgetMousePress(TS_WIDGET(window), x, y, key);
        // A click inside the content area counts as taken even if no control reacted to it.
        return 1;
    }
    for (TS_WindowAction *action : window->actions) {
        if (action != nullptr && Contains(&action->widget, x, y)) {
            TS_WidgetMousePress(&action->widget, x, y, key);
            return 1;
        }
    }
    return 0;
}

TS_WindowAction *TS_NewWindowAction(int key, const char *label) {
    auto *action = TS_AllocWidget<TS_WindowAction>();
    TS_InitWidget(&action->widget, &action_class);
    // The action owns this copy and ActionDestroy frees it. The label must not be null, since
    // strdup reads it.
    action->label = strdup(label);
    action->key = key;
    return action;
}

TS_WindowAction *TS_NewWindowCloseAction(TS_Window *window) {
    return NewConnectedAction(KEY_ESC, "Close", CloseWindowHandler, window);
}

TS_WindowAction *TS_NewWindowAbortAction(TS_Window *window) {
    // Only the label differs from the close action; aborting also emits "closed".
    return NewConnectedAction(KEY_ESC, "Abort", CloseWindowHandler, window);
}

TS_WindowAction *TS_NewWindowSelectAction(TS_Window *window) {
    return NewConnectedAction(KEY_ENTER, "Select", SelectHandler, window);
}

TS_Window *TS_MessageBox(const char *title, const char *format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    TS_vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    TS_Window *window = TS_NewWindow(title);
    TS_AddToTable(&window->table, TS_WIDGET(TS_NewLabel(message)));

    // Null removes the default action that TS_NewWindow put in this slot; left in place, it would
    // show a second Close beside the centered one.
    TS_SetWindowAction(window, TS_ACTION_LEFT, nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, TS_NewWindowCloseAction(window));
    TS_SetWindowAction(window, TS_ACTION_RIGHT, nullptr);
    return window;
}
