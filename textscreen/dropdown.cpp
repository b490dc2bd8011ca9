// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/dropdown.h"

#include <cstddef>

#include "textscreen/button.h"
#include "textscreen/keys.h"
#include "textscreen/table.h"
#include "textscreen/utf8.h"
#include "textscreen/window.h"

struct TS_DropDownList {
    TS_Widget widget;
    int *var;
    const char *const *labels;
    int count;
    // The open popup, if any. Destroying the list closes it, so that no popup button is left
    // pointing at a list that is gone.
    TS_Window *popup;
};
static_assert(offsetof(TS_DropDownList, widget) == 0);

namespace {

// One per button of an open popup; freed by the popup's "closed" signal.
struct PopupEntry {
    TS_Window *window;
    TS_DropDownList *list;
    int index;
};

// A popup choice whose "changed" handlers are running. A handler may close the popup itself, or
// the window that holds the list (which closes the popup with it); the choice then must not close
// the popup a second time. Nested choices (a handler choosing in another list) form a stack.
struct PendingChoice {
    TS_Window *popup;
    bool popup_closed;
    PendingChoice *outer;
};

PendingChoice *pending_choices = nullptr;

// The bottom border of the popup stays above the status bar, its top border below the title bar.
constexpr int kLastPopupRow = 22;

TS_DropDownList *AsList(TS_Widget *widget) {
    return reinterpret_cast<TS_DropDownList *>(widget);
}

bool ValidIndex(const TS_DropDownList *list, int index) {
    return index >= 0 && index < list->count;
}

// Button i of an untitled popup lies on its frame's row + 1 + i, so this puts the current label
// on the list's row, or centres the popup on it when the index is invalid.
int PopupRow(const TS_DropDownList *list) {
    int current = *list->var;
    int offset = ValidIndex(list, current) ? -current : -(list->count / 2);
    int row = list->widget.y + offset - 1;
    if (row <= 0) {
        return 1;
    }
    if (row + list->count > kLastPopupRow) {
        return kLastPopupRow - list->count;
    }
    return row;
}

void FreeEntry(TS_Widget *, void *user_data) {
    auto *entry = static_cast<PopupEntry *>(user_data);
    if (entry->list->popup == entry->window) {
        entry->list->popup = nullptr;
    }
    for (PendingChoice *choice = pending_choices; choice != nullptr; choice = choice->outer) {
        if (choice->popup == entry->window) {
            choice->popup_closed = true;
        }
    }
    delete entry;
}

void ChooseEntry(TS_Widget *, void *user_data) {
    auto *entry = static_cast<PopupEntry *>(user_data);
    // The entry is freed as soon as the popup closes; keep what is needed afterwards.
    TS_Window *popup = entry->window;
    TS_DropDownList *list = entry->list;

    *list->var = entry->index;

    PendingChoice choice{popup, false, pending_choices};
    pending_choices = &choice;
    TS_EmitSignal(&list->widget, "changed");
    pending_choices = choice.outer;

    if (!choice.popup_closed) {
        TS_CloseWindow(popup);
    }
}

int PopupKeyListener(TS_Window *window, int key, void *) {
    if (key == KEY_ESC) {
        TS_CloseWindow(window);
        return 1;
    }
    return 0;
}

// The window has just been laid out, so its header holds the content area on screen.
int PopupMouseListener(TS_Window *window, int x, int y, int, void *) {
    const TS_Widget *content = TS_WIDGET(window);
    // One column and one row beyond the content still count as inside.
    bool inside = x >= content->x && x <= content->x + content->width && y >= content->y &&
                  y <= content->y + content->height;
    if (inside) {
        return 0;
    }
    TS_CloseWindow(window);
    return 1;
}

void OpenPopup(TS_DropDownList *list) {
    // A second popup for the same list would have nowhere to be remembered.
    if (list->popup != nullptr) {
        return;
    }

    TS_Window *window = TS_NewWindow(nullptr);
    TS_SetWindowAction(window, TS_ACTION_LEFT, nullptr);
    TS_SetWindowAction(window, TS_ACTION_CENTER, nullptr);
    TS_SetWindowAction(window, TS_ACTION_RIGHT, nullptr);
    // The content starts two columns right of the frame, under the list's own text.
    TS_SetWindowPosition(window, TS_HORIZ_LEFT, TS_VERT_TOP, list->widget.x - 2, PopupRow(list));

    int current = *list->var;
    for (int i = 0; i < list->count; ++i) {
        TS_Button *button = TS_NewButton(list->labels[i]);
        TS_AddToTable(window, button);
        auto *entry = new PopupEntry{window, list, i};
        TS_SignalConnect(TS_WIDGET(button), "pressed", ChooseEntry, entry);
        TS_SignalConnect(TS_WIDGET(window), "closed", FreeEntry, entry);
        if (i == current) {
            TS_SelectWidget(window, button);
        }
    }

    TS_SetWindowKeyListener(window, PopupKeyListener, nullptr);
    TS_SetWindowMouseListener(window, PopupMouseListener, nullptr);
    list->popup = window;
}

void DropDownListSizeCalc(TS_Widget *widget) {
    TS_DropDownList *list = AsList(widget);
    int longest = 0;
    for (int i = 0; i < list->count; ++i) {
        int length = static_cast<int>(TS_UTF8Length(list->labels[i]));
        if (length > longest) {
            longest = length;
        }
    }
    widget->width = longest;
    widget->height = 1;
}

void DropDownListDraw(TS_Widget *widget) {
    TS_DropDownList *list = AsList(widget);
    int current = *list->var;
    TS_SetWidgetBG(widget);
    TS_DrawPaddedText(ValidIndex(list, current) ? list->labels[current] : "???", widget->width);
}

int DropDownListKeyPress(TS_Widget *widget, int key) {
    if (key == KEY_ENTER) {
        OpenPopup(AsList(widget));
        return 1;
    }
    return 0;
}

// The labels belong to the caller; only an open popup goes with the list.
void DropDownListDestroy(TS_Widget *widget) {
    TS_DropDownList *list = AsList(widget);
    if (list->popup != nullptr) {
        TS_CloseWindow(list->popup);
    }
}

void DropDownListMousePress(TS_Widget *widget, int, int, int button) {
    if (button == KEY_MOUSE_LEFT) {
        OpenPopup(AsList(widget));
    }
}

const TS_WidgetClass dropdown_list_class = {
    .selectable = TS_AlwaysSelectable,
    .size_calc = DropDownListSizeCalc,
    .draw = DropDownListDraw,
    .key_press = DropDownListKeyPress,
    .destroy = DropDownListDestroy,
    .mouse_press = DropDownListMousePress,
    .layout = nullptr,
    .focus_change = nullptr,
};

} // namespace

TS_DropDownList *TS_NewDropDownList(int *var, const char *const *labels, int count) {
    auto *list = TS_AllocWidget<TS_DropDownList>();
    TS_InitWidget(&list->widget, &dropdown_list_class);
    list->var = var;
    list->labels = labels;
    list->count = count;
    list->popup = nullptr;
    return list;
}
