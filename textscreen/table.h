// SPDX-License-Identifier: GPL-2.0-or-later
// The grid container: a fixed number of columns filled row by row, with spans, alignment, one
// selected cell moved by Tab and the arrow keys, and focus passed down to the selected child.
//
//   TS_Table *form = TS_NewTable(2);  // label | control, row by row
//   TS_AddWidgets(form, TS_NewLabel("Name"), TS_NewInputBox(&name, 20),
//                 TS_NewLabel("Wide row"), TS_CELL_SPAN_RIGHT,  // a label over both columns
//                 nullptr);
//   TS_SetColumnWidths(form, 12, 20);
#pragma once

#include <concepts>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "textscreen/widget.h"

struct TS_Table {
    TS_Widget widget;
    // Row-major grid; each entry is a widget owned by the table, nullptr for an empty cell, or
    // one of the span markers below.
    TS_Widget **cells;
    int cell_count;
    int columns;
    int selected_column;
    int selected_row;
    int cell_capacity;
};

static_assert(offsetof(TS_Table, widget) == 0);

// The class shared by plain tables and by windows, whose first member is a TS_Table.
extern const TS_WidgetClass TS_TableClass;

// Four distinct objects whose addresses serve as cell markers; none of them is a real widget.
extern TS_Widget TS_CellEmptyMarker;
extern TS_Widget TS_CellRowEndMarker;
extern TS_Widget TS_CellSpanRightMarker;
extern TS_Widget TS_CellSpanDownMarker;

inline constexpr TS_Widget *TS_CELL_EMPTY = &TS_CellEmptyMarker;
inline constexpr TS_Widget *TS_CELL_ROW_END = &TS_CellRowEndMarker;
inline constexpr TS_Widget *TS_CELL_SPAN_RIGHT = &TS_CellSpanRightMarker;
inline constexpr TS_Widget *TS_CELL_SPAN_DOWN = &TS_CellSpanDownMarker;

// A table, or a record built on one: its first member is `TS_Table table` (a window).
template <typename T>
concept TS_TablePointer = std::is_pointer_v<T> &&
    (std::same_as<std::remove_cv_t<std::remove_pointer_t<T>>, TS_Table> ||
     requires(std::remove_pointer_t<T> & record) {
         requires std::same_as<std::remove_cvref_t<decltype(record.table)>, TS_Table>;
     });

template <TS_TablePointer T>
TS_Table *TS_ToTable(T record) {
    return reinterpret_cast<TS_Table *>(
        const_cast<std::remove_cv_t<std::remove_pointer_t<T>> *>(record));
}

// Initialises a table record in place (used by TS_NewTable and by windows): the table class, the
// column count (at least 1), selection (0, 0), and row 0 of zero-size struts, so the caller's
// widgets start in row 1.
void TS_InitTable(TS_Table *table, int columns);
TS_Table *TS_NewTable(int columns);

// Appends a widget, which the table then owns, or a marker. nullptr and TS_CELL_EMPTY add an
// empty cell; TS_CELL_ROW_END pads the current row with TS_CELL_SPAN_RIGHT; a separator always
// fills a row of its own and replaces a separator right before it.
void TS_AddToTable(TS_Table *table, TS_Widget *widget);

template <TS_TablePointer T, TS_WidgetPointer W>
void TS_AddToTable(T table, W widget) {
    TS_AddToTable(TS_ToTable(table), TS_ToWidget(widget));
}

template <typename... T>
constexpr bool TS_EndsWithNullptr() {
    if constexpr (sizeof...(T) == 0) {
        return false;
    } else {
        return std::is_null_pointer_v<std::tuple_element_t<sizeof...(T) - 1, std::tuple<T...>>>;
    }
}

// TS_AddWidgets(table, first, ..., nullptr): adds each widget in order up to the first null.
template <TS_TablePointer T, TS_WidgetPointer... W>
void TS_AddWidgets(T table, W... widgets) {
    static_assert(TS_EndsWithNullptr<W...>(), "the list of widgets ends with nullptr");
    bool stopped = false;
    auto add = [&](TS_Widget *widget) {
        if (widget == nullptr) {
            stopped = true;
        } else if (!stopped) {
            TS_AddToTable(TS_ToTable(table), widget);
        }
    };
    (add(TS_ToWidget(widgets)), ...);
}

// TS_NewTableWithWidgets(columns, first, ..., nullptr): `first` is added even when null.
template <TS_WidgetPointer First, TS_WidgetPointer... W>
TS_Table *TS_NewTableWithWidgets(int columns, First first, W... widgets) {
    static_assert(TS_EndsWithNullptr<W...>(), "the list of widgets ends with nullptr");
    TS_Table *table = TS_NewTable(columns);
    TS_AddToTable(table, TS_ToWidget(first));
    TS_AddWidgets(table, widgets...);
    return table;
}

// TS_NewHorizBox(first, ..., nullptr): one column per widget before the first null, so the
// widgets sit side by side in row 1.
template <TS_WidgetPointer First, TS_WidgetPointer... W>
TS_Table *TS_NewHorizBox(First first, W... widgets) {
    static_assert(TS_EndsWithNullptr<W...>(), "the list of widgets ends with nullptr");
    TS_Widget *list[] = {TS_ToWidget(first), TS_ToWidget(widgets)...};
    int columns = 1;
    while (list[columns] != nullptr) {
        ++columns;
    }
    TS_Table *table = TS_NewTable(columns);
    for (int i = 0; i < columns; ++i) {
        TS_AddToTable(table, list[i]);
    }
    return table;
}

// Changes the column count, keeping each row's widgets in their columns; widgets in removed
// columns are destroyed. The selection is not changed.
void TS_SetTableColumns(TS_Table *table, int columns);

// Sets the minimum width of each column (through its row-0 strut); widths beyond the column
// count are ignored.
void TS_SetColumnWidthList(TS_Table *table, const int *widths, int count);

// TS_SetColumnWidths(table, width0, width1, ...): one width per column.
template <TS_TablePointer T, std::convertible_to<int>... Widths>
void TS_SetColumnWidths(T table, Widths... widths) {
    const int list[] = {static_cast<int>(widths)...};
    TS_SetColumnWidthList(TS_ToTable(table), list, static_cast<int>(sizeof...(Widths)));
}

// Destroys every widget after row 0 and truncates the table to row 0; the selection stays.
void TS_ClearTable(TS_Table *table);

// Selects the cell holding the widget, directly or inside nested tables (whose selections are
// set on the way); returns 1 when found.
int TS_SelectWidget(TS_Table *table, TS_Widget *widget);

// The selected leaf: follows the selected cells through nested tables; nullptr when a selected
// cell is out of range, empty or a marker.
TS_Widget *TS_GetSelectedWidget(TS_Table *table);

// Moves the selection about |lines| rows' worth of height down (lines > 0) or up; returns 1
// when the selection moved.
int TS_PageTable(TS_Table *table, int lines);

template <TS_TablePointer T>
requires(!std::same_as<T, TS_Table *>) void TS_SetTableColumns(T table, int columns) {
    TS_SetTableColumns(TS_ToTable(table), columns);
}

template <TS_TablePointer T>
requires(!std::same_as<T, TS_Table *>) void TS_ClearTable(T table) {
    TS_ClearTable(TS_ToTable(table));
}

template <TS_TablePointer T, TS_WidgetPointer W>
int TS_SelectWidget(T table, W widget) {
    return TS_SelectWidget(TS_ToTable(table), TS_ToWidget(widget));
}

template <TS_TablePointer T>
requires(!std::same_as<T, TS_Table *>) TS_Widget *TS_GetSelectedWidget(T table) {
    return TS_GetSelectedWidget(TS_ToTable(table));
}

template <TS_TablePointer T>
requires(!std::same_as<T, TS_Table *>) int TS_PageTable(T table, int lines) {
    return TS_PageTable(TS_ToTable(table), lines);
}
