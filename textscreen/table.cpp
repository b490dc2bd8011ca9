// SPDX-License-Identifier: GPL-2.0-or-later
#include "textscreen/table.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "textscreen/desktop.h"
#include "textscreen/input.h"
#include "textscreen/keys.h"
#include "textscreen/separator.h"
#include "textscreen/strut.h"

// Arranges child widgets in a row-major array of cells, measures and places them, and passes
// drawing, keys, clicks and focus on to them. Layout and paging both start from CalcGrid, which
// measures the children and derives column and row sizes with the help of CellSpan. A key goes to
// the selected child first and moves the selection when that child declines it; SelectCell carries
// the focus along. Nested tables work by recursion through the same class functions. Row 0 holds
// the struts made by TS_InitTable, and clearing keeps them because they carry the column widths.
TS_Widget TS_CellEmptyMarker;
TS_Widget TS_CellRowEndMarker;
TS_Widget TS_CellSpanRightMarker;
TS_Widget TS_CellSpanDownMarker;

namespace {

TS_Table *AsTable(TS_Widget *widget) {
    return reinterpret_cast<TS_Table *>(widget);
}

// A cell has to pass this test before its class is used: the markers do not go through
// TS_InitWidget, so they have no class to call.
bool IsRealWidget(const TS_Widget *cell) {
    return cell != nullptr && cell != TS_CELL_SPAN_RIGHT && cell != TS_CELL_SPAN_DOWN &&
           cell != TS_CELL_EMPTY && cell != TS_CELL_ROW_END;
}

bool IsTable(const TS_Widget *widget) {
    return widget->cls == &TS_TableClass;
}

// Rounds up so that a partly filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3
// rows.
int RowCount(const TS_Table *table) {
    return (table->cell_count + table->columns - 1) / table->columns;
}

// The result may lie past the end, since clearing a table leaves the selection alone; check it
// with IndexInRange before reading the cell.
int SelectedIndex(const TS_Table *table) {
    return table->selected_row * table->columns + table->selected_column;
}

bool IndexInRange(const TS_Table *table, int index) {
    return index >= 0 && index < table->cell_count;
}

// Capacity grows 16, 32, 64 and so on. Growing may move the array, so a pointer into cells does
// not survive this call. Running out of memory aborts, which is why callers get no error to check.
void AppendCell(TS_Table *table, TS_Widget *cell) {
    if (table->cell_count == table->cell_capacity) {
        int capacity = table->cell_capacity == 0 ? 16 : table->cell_capacity * 2;
        auto *cells = static_cast<TS_Widget **>(
            std::realloc(table->cells, sizeof(TS_Widget *) * static_cast<size_t>(capacity)));
        if (cells == nullptr) {
            std::abort();
        }
        table->cells = cells;
        table->cell_capacity = capacity;
    }
    table->cells[table->cell_count++] = cell;
}

// The parent is set by hand because these struts are appended directly and bypass TS_AddToTable.
TS_Widget *NewZeroStrut(TS_Table *table) {
    TS_Widget *strut = TS_WIDGET(TS_NewStrut(0, 0));
    strut->parent = table ? TS_WIDGET(table) : nullptr;
    return strut;
}

// Fills the current row with span markers, so the next cell starts a fresh row.
void PadRow(TS_Table *table) {
    // A row that is already full gets nothing: with 3 columns, 4 cells grow to 6, while 6 cells
    // stay 6.
    while (table->cell_count % table->columns != 0) {
        AppendCell(table, TS_CELL_SPAN_RIGHT);
    }
}

// Counted in grid cells, not screen characters; CellSpan returns at least 1 for both.
struct Span {
    int columns;
    int rows;
};

// How far the widget at (column, row) extends to the right and downwards over span markers.
Span CellSpan(const TS_Table *table, int column, int row) {
    const int columns = table->columns;
    const int rows = RowCount(table);
    // Starts with the whole rest of the row, and each row examined can only narrow it. In a
    // 4-column row holding A, right, right, B, the span of A starts at 4 and is cut to 3 when d
    // reaches B. Cells missing from a short last row do not narrow it, so a lone widget there
    // covers the remaining columns.
    Span span{columns - column, 0};
    int q = row;
    do {
        for (int d = column + 1; d < column + span.columns && q * columns + d < table->cell_count;
             ++d) {
            const TS_Widget *cell = table->cells[q * columns + d];
            // In the widget's own first row a down marker belongs to a widget above and ends the
            // span. In the rows below, it is part of this widget's block.
            if (cell == TS_CELL_SPAN_RIGHT || (cell == TS_CELL_SPAN_DOWN && q != row)) {
                continue;
            }
            span.columns = d - column;
            break;
        }
        ++span.rows;
        ++q;
    } while (q < rows && q * columns + column < table->cell_count &&
             table->cells[q * columns + column] == TS_CELL_SPAN_DOWN);
    return span;
}

// Sizes are in screen characters. The sums index the vectors unchecked, so a span must stay inside
// the table, as those from CellSpan do.
struct Grid {
    std::vector<int> column_widths;
    std::vector<int> row_heights;

    int SpanWidth(int column, const Span &span) const {
        int sum = 0;
        for (int i = column; i < column + span.columns; ++i) {
            sum += column_widths[static_cast<size_t>(i)];
        }
        return sum;
    }
    int SpanHeight(int row, const Span &span) const {
        int sum = 0;
        for (int i = row; i < row + span.rows; ++i) {
            sum += row_heights[static_cast<size_t>(i)];
        }
        return sum;
    }
};

// Measures every child and gives each column and row the size its widgets need: single cells
// first, then spanning widgets widen their first column (or row) by whatever is missing.
Grid CalcGrid(TS_Table *table) {
    const int columns = table->columns;
    Grid grid;
    grid.column_widths.assign(static_cast<size_t>(columns), 0);
    grid.row_heights.assign(static_cast<size_t>(RowCount(table)), 0);

    for (int i = 0; i < table->cell_count; ++i) {
        TS_Widget *widget = table->cells[i];
        if (!IsRealWidget(widget)) {
            continue;
        }
        // Overwrites the width and height left by an earlier layout with the natural size; the
        // second pass below relies on these fresh values.
        TS_CalcWidgetSize(widget);
        const int column = i % columns;
        const int row = i / columns;
        const Span span = CellSpan(table, column, row);
        if (span.columns == 1 && span.rows == 1) {
            int &width = grid.column_widths[static_cast<size_t>(column)];
            int &height = grid.row_heights[static_cast<size_t>(row)];
            if (widget->width > width) {
                width = widget->width;
            }
            if (widget->height > height) {
                height = widget->height;
            }
        }
    }

    // The second pass must wait until all single cells are counted, or spans would widen columns
    // needlessly. With columns of 5 and 3, a widget 12 wide spanning both adds 4 to the first,
    // giving 9 and 3. Single cells already fit and change nothing.
    for (int i = 0; i < table->cell_count; ++i) {
        TS_Widget *widget = table->cells[i];
        if (!IsRealWidget(widget)) {
            continue;
        }
        const int column = i % columns;
        const int row = i / columns;
        const Span span = CellSpan(table, column, row);
        const int width = grid.SpanWidth(column, span);
        const int height = grid.SpanHeight(row, span);
        if (widget->width > width) {
            grid.column_widths[static_cast<size_t>(column)] += widget->width - width;
        }
        if (widget->height > height) {
            grid.row_heights[static_cast<size_t>(row)] += widget->height - height;
        }
    }
    return grid;
}

bool IsSelectable(TS_Table *table, int column, int row) {
    // The column needs its own check because a bad one can still give a valid index: with 3
    // columns, column -1 of row 2 is index 5, the last cell of row 1.
    if (column < 0 || column >= table->columns) {
        return false;
    }
    const int index = row * table->columns + column;
    if (!IndexInRange(table, index)) {
        return false;
    }
    TS_Widget *widget = table->cells[index];
    return IsRealWidget(widget) && TS_SelectableWidget(widget) == 1;
}

// The selectable column of the row closest to `column`; at equal distance the right side wins.
int NearestSelectableColumn(TS_Table *table, int column, int row) {
    // Returns -1 when nothing in the row is selectable, and also for a row outside the table, so
    // callers may probe one row too far.
    for (int i = 0; i < table->columns; ++i) {
        if (IsSelectable(table, column + i, row)) {
            return column + i;
        }
        if (IsSelectable(table, column - i, row)) {
            return column - i;
        }
    }
    return -1;
}

// Moves the selection; while the table has focus, the focus moves with it.
void SelectCell(TS_Table *table, int column, int row) {
    // Reselecting the same cell must not take the focus away and give it back, as that would run
    // the child's focus_change twice.
    if (column == table->selected_column && row == table->selected_row) {
        return;
    }
    const bool focused = table->widget.has_focus != 0;
    const int old_index = SelectedIndex(table);
    // The old child loses the focus before the new one gains it, so a control that commits its
    // value on a focus change does so before its neighbour becomes active.
    if (focused && IndexInRange(table, old_index) && IsRealWidget(table->cells[old_index])) {
        TS_SetWidgetFocus(table->cells[old_index], 0);
    }
    table->selected_column = column;
    table->selected_row = row;
    const int new_index = SelectedIndex(table);
    if (focused && IndexInRange(table, new_index) && IsRealWidget(table->cells[new_index])) {
        TS_SetWidgetFocus(table->cells[new_index], 1);
    }
}

void SelectIndex(TS_Table *table, int index) {
    SelectCell(table, index % table->columns, index / table->columns);
}

// The query has a side effect: if the current cell is unusable, the selection moves to the first
// selectable cell in row-major order. An outer table asking about a nested one thereby leaves it
// pointing at a child that can take the focus.
int TableSelectable(TS_Widget *widget) {
    TS_Table *table = AsTable(widget);
    if (IsSelectable(table, table->selected_column, table->selected_row)) {
        return 1;
    }
    for (int i = 0; i < table->cell_count; ++i) {
        TS_Widget *cell = table->cells[i];
        if (IsRealWidget(cell) && TS_SelectableWidget(cell) == 1) {
            SelectIndex(table, i);
            return 1;
        }
    }
    return 0;
}

void TableSizeCalc(TS_Widget *widget) {
    const Grid grid = CalcGrid(AsTable(widget));
    widget->width = 0;
    for (int width : grid.column_widths) {
        widget->width += width;
    }
    widget->height = 0;
    for (int height : grid.row_heights) {
        widget->height += height;
    }
}

void TableLayout(TS_Widget *widget) {
    TS_Table *table = AsTable(widget);
    // Measuring again resets each child's width and height to its natural size; the loop below
    // then assigns the final ones.
    Grid grid = CalcGrid(table);
    // A single column takes the whole width its parent gives, stretching its widgets.
    if (table->columns == 1) {
        grid.column_widths[0] = widget->width;
    }

    const int columns = table->columns;
    const int rows = RowCount(table);
    int cell_y = widget->y;
    for (int row = 0; row < rows; ++row) {
        int cell_x = widget->x;
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index >= table->cell_count) {
                break;
            }
            TS_Widget *child = table->cells[index];
            if (IsRealWidget(child)) {
                const Span span = CellSpan(table, column, row);
                const int span_width = grid.SpanWidth(column, span);
                // Every child first gets its full span. Left-aligned widgets and separators keep
                // that stretched size, while the other alignments measure again to recover their
                // natural size. In a span of 20, a widget 8 wide is shifted by 6 when centred and
                // by 12 otherwise.
                child->width = span_width;
                child->height = grid.SpanHeight(row, span);
                if (TS_IsSeparator(child) || child->alignment == TS_ALIGN_LEFT) {
                    child->x = cell_x;
                } else if (child->alignment == TS_ALIGN_CENTER) {
                    TS_CalcWidgetSize(child);
                    // Unsigned halving as the drawing code has always done: a widget wider than
                    // its cell lands far off the screen rather than to the left of the cell.
                    const unsigned offset = static_cast<unsigned>(span_width - child->width) / 2;
                    child->x = static_cast<int>(static_cast<unsigned>(cell_x) + offset);
                } else {
                    TS_CalcWidgetSize(child);
                    child->x = cell_x + span_width - child->width;
                }
                child->y = cell_y;
                // Position and size must be final before this call, because a nested table places
                // its own children from them.
                TS_LayoutWidget(child);
            }
            // Empty cells and markers advance the position too, which keeps later widgets in their
            // columns.
            cell_x += grid.column_widths[static_cast<size_t>(column)];
        }
        cell_y += grid.row_heights[static_cast<size_t>(row)];
    }
}

// A focused table's selected widget has the focus. Selecting keeps that true; a widget that
// arrives in the selected cell after a rebuild (clear, then add again) gets it here.
void FocusSelectedWidget(TS_Table *table) {
    const int index = SelectedIndex(table);
    if (table->widget.has_focus &&
        IsSelectable(table, table->selected_column, table->selected_row)) {
        // Repeating this for a child that already has the focus does not run its focus_change
        // again, because TS_SetWidgetFocus compares the flag first.
        TS_SetWidgetFocus(table->cells[index], 1);
    }
}

void TableDraw(TS_Widget *widget) {
    TS_Table *table = AsTable(widget);
    const int rows = RowCount(table);
    // Repairs the selection before drawing, for instance when it still points at a row-0 strut or
    // at a child that stopped being selectable. The search runs downwards from the selected row;
    // if it finds nothing, the selection stays as it was.
    for (int row = table->selected_row; row < rows; ++row) {
        const int column = NearestSelectableColumn(table, table->selected_column, row);
        if (column >= 0) {
            SelectCell(table, column, row);
            break;
        }
    }
    FocusSelectedWidget(table);
    for (int i = 0; i < table->cell_count; ++i) {
        if (IsRealWidget(table->cells[i])) {
            TS_DrawWidget(table->cells[i]);
        }
    }
}

// A failed attempt leaves the selection untouched, so callers can try one row after another.
bool SelectInRow(TS_Table *table, int row) {
    const int column = NearestSelectableColumn(table, table->selected_column, row);
    if (column < 0) {
        return false;
    }
    SelectCell(table, column, row);
    return true;
}

int TableKeyPress(TS_Widget *widget, int key) {
    TS_Table *table = AsTable(widget);
    const int selected = SelectedIndex(table);
    // The child sees the key first. A nested table therefore uses up arrow keys until its
    // selection can go no further, then returns 0 and lets this table move instead.
    if (IsSelectable(table, table->selected_column, table->selected_row) &&
        TS_WidgetKeyPress(table->cells[selected], key) == 1) {
        return 1;
    }

    if (key == KEY_TAB) {
        const int step = TS_GetModifierState(TS_MOD_SHIFT) ? -1 : 1;
        // Tab walks the cells in row-major order and so crosses row ends. At either end of the
        // table it returns 0 rather than wrapping, which lets an enclosing table carry on.
        for (int i = selected + step; IndexInRange(table, i); i += step) {
            TS_Widget *cell = table->cells[i];
            if (IsRealWidget(cell) && TS_SelectableWidget(cell) == 1) {
                SelectIndex(table, i);
                return 1;
            }
        }
        return 0;
    }
    if (key == KEY_DOWN) {
        // Rows without a selectable cell are skipped, and the column may shift to the nearest
        // usable one.
        for (int row = table->selected_row + 1; row < RowCount(table); ++row) {
            if (SelectInRow(table, row)) {
                return 1;
            }
        }
        return 0;
    }
    if (key == KEY_UP) {
        for (int row = table->selected_row - 1; row >= 0; --row) {
            if (SelectInRow(table, row)) {
                return 1;
            }
        }
        return 0;
    }
    if (key == KEY_LEFT || key == KEY_RIGHT) {
        const int step = key == KEY_LEFT ? -1 : 1;
        // Sideways movement stays within the row and passes over cells that cannot be selected.
        for (int column = table->selected_column + step; column >= 0 && column < table->columns;
             column += step) {
            if (IsSelectable(table, column, table->selected_row)) {
                SelectCell(table, column, table->selected_row);
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

void TableMousePress(TS_Widget *widget, int x, int y, int button) {
    TS_Table *table = AsTable(widget);
    for (int i = 0; i < table->cell_count; ++i) {
        TS_Widget *child = table->cells[i];
        if (!IsRealWidget(child)) {
            continue;
        }
        // The far edges are exclusive: a child at x 10 with width 5 covers 10 to 14.
        if (x >= child->x && x < child->x + child->width && y >= child->y &&
            y < child->y + child->height) {
            // Selecting comes before the press, so in a focused table the child already has the
            // focus when it handles the click. A child that cannot be selected still receives the
            // press.
            if (TS_SelectableWidget(child) == 1) {
                SelectIndex(table, i);
            }
            TS_WidgetMousePress(child, x, y, button);
            return;
        }
    }
}

// Passes both gain and loss to the selected child. If that child is a table, the same function
// runs for it, and so the focus reaches the innermost selected widget.
void TableFocusChange(TS_Widget *widget, int has_focus) {
    TS_Table *table = AsTable(widget);
    const int index = SelectedIndex(table);
    if (IndexInRange(table, index) && IsRealWidget(table->cells[index])) {
        TS_SetWidgetFocus(table->cells[index], has_focus);
    }
}

void TableDestroy(TS_Widget *widget) {
    TS_Table *table = AsTable(widget);
    // This destroys everything after row 0; the loop that follows destroys the row-0 struts it
    // leaves behind. The table record itself is freed by TS_DestroyWidget.
    TS_ClearTable(table);
    for (int i = 0; i < table->cell_count; ++i) {
        if (IsRealWidget(table->cells[i])) {
            TS_DestroyWidget(table->cells[i]);
        }
    }
    std::free(table->cells);
    table->cells = nullptr;
    table->cell_count = 0;
    table->cell_capacity = 0;
}

} // namespace

// IsTable recognises a table by the address of this object; a widget with any other class is
// treated as a leaf by selection searches.
const TS_WidgetClass TS_TableClass = {
    .selectable = TableSelectable,
    .size_calc = TableSizeCalc,
    .draw = TableDraw,
    .key_press = TableKeyPress,
    .destroy = TableDestroy,
    .mouse_press = TableMousePress,
    .layout = TableLayout,
    .focus_change = TableFocusChange,
};

void TS_InitTable(TS_Table *table, int columns) {
    TS_InitWidget(&table->widget, &TS_TableClass);
    table->cells = nullptr;
    table->cell_count = 0;
    table->cell_capacity = 0;
    // At least one column is required, because row and column numbers come from dividing by this
    // count.
    table->columns = columns < 1 ? 1 : columns;
    table->selected_column = 0;
    table->selected_row = 0;
    for (int i = 0; i < table->columns; ++i) {
        AppendCell(table, NewZeroStrut(table));
    }
}

TS_Table *TS_NewTable(int columns) {
    auto *table = TS_AllocWidget<TS_Table>();
    TS_InitTable(table, columns);
    return table;
}

void TS_AddToTable(TS_Table *table, TS_Widget *widget) {
    TS_RequestDesktopPass();
    if (widget == nullptr || widget == TS_CELL_EMPTY) {
        // Empty cells are stored as null, so the empty marker itself does not enter the array
        // through this function.
        AppendCell(table, nullptr);
        return;
    }
    if (widget == TS_CELL_ROW_END) {
        PadRow(table);
        return;
    }
    if (widget == TS_CELL_SPAN_RIGHT || widget == TS_CELL_SPAN_DOWN) {
        AppendCell(table, widget);
        return;
    }
    widget->parent = TS_WIDGET(table);
    if (TS_IsSeparator(widget)) {
        // Consecutive separators collapse into the last one.
        int i = table->cell_count - 1;
        // Steps back over the padding that fills the rest of a separator's row, to find the last
        // thing actually added.
        while (i >= 0 && table->cells[i] == TS_CELL_SPAN_RIGHT) {
            --i;
        }
        // The new separator takes over the old one's cell and padding, so the cell count does not
        // change.
        if (i >= 0 && IsRealWidget(table->cells[i]) && TS_IsSeparator(table->cells[i])) {
            TS_DestroyWidget(table->cells[i]);
            table->cells[i] = widget;
            return;
        }
        // A separator always fills a row of its own.
        PadRow(table);
        // With 3 columns and 4 cells, the first padding brings the count to 6, the separator
        // becomes cell 6, and the second padding ends at 9.
        AppendCell(table, widget);
        PadRow(table);
        return;
    }
    AppendCell(table, widget);
    // A widget landing in the selected cell of a focused table gets the focus at once instead of
    // at the next draw.
    if (table->cell_count - 1 == SelectedIndex(table)) {
        FocusSelectedWidget(table);
    }
}

void TS_SetTableColumns(TS_Table *table, int columns) {
    TS_RequestDesktopPass();
    if (columns < 1) {
        columns = 1;
    }
    const int old_columns = table->columns;
    const int old_count = table->cell_count;
    TS_Widget **old_cells = table->cells;

    // The old array is set aside so that AppendCell builds a new one; the kept widgets move across
    // as pointers and are not recreated.
    table->cells = nullptr;
    table->cell_count = 0;
    table->cell_capacity = 0;
    table->columns = columns;

    for (int start = 0; start < old_count; start += old_columns) {
        const int row = start / old_columns;
        const bool complete = start + old_columns <= old_count;
        for (int column = 0; column < old_columns && start + column < old_count; ++column) {
            TS_Widget *cell = old_cells[start + column];
            if (column < columns) {
                AppendCell(table, cell);
            } else if (IsRealWidget(cell)) {
                TS_DestroyWidget(cell);
            }
        }
        // An unfinished last row is not padded, so widgets added later continue in it. Going from
        // 2 to 3 columns, a full row c, d becomes c, d, right, while a row holding just c stays as
        // it is.
        if (complete) {
            for (int column = old_columns; column < columns; ++column) {
                // Row 0 needs real struts, since column widths are written into them. In other
                // rows the marker lets the last widget extend over the new columns.
                AppendCell(table, row == 0 ? NewZeroStrut(table) : TS_CELL_SPAN_RIGHT);
            }
        }
    }
    std::free(old_cells);
}

void TS_SetColumnWidthList(TS_Table *table, const int *widths, int count) {
    TS_RequestDesktopPass();
    for (int i = 0; i < count && i < table->columns && i < table->cell_count; ++i) {
        // The cast relies on the first row holding nothing but struts, as TS_InitTable and
        // TS_SetTableColumns arrange.
        auto *strut = reinterpret_cast<TS_Strut *>(table->cells[i]);
        strut->fixed_width = widths[i];
    }
}

void TS_ClearTable(TS_Table *table) {
    TS_RequestDesktopPass();
    for (int i = table->columns; i < table->cell_count; ++i) {
        if (IsRealWidget(table->cells[i])) {
            TS_DestroyWidget(table->cells[i]);
        }
    }
    // The array keeps its capacity for refilling. The selected index may now be past the end until
    // rows are added again.
    if (table->cell_count > table->columns) {
        table->cell_count = table->columns;
    }
}

int TS_SelectWidget(TS_Table *table, TS_Widget *widget) {
    TS_RequestDesktopPass();
    if (!IsRealWidget(widget)) {
        return 0;
    }
    for (int i = 0; i < table->cell_count; ++i) {
        TS_Widget *cell = table->cells[i];
        if (!IsRealWidget(cell)) {
            continue;
        }
        // In nested tables the inner selection is set before the outer one, so when the outer
        // table hands over the focus it goes straight to the wanted widget. A failed search
        // changes no selection.
        if (cell == widget || (IsTable(cell) && TS_SelectWidget(AsTable(cell), widget))) {
            SelectIndex(table, i);
            return 1;
        }
    }
    return 0;
}

TS_Widget *TS_GetSelectedWidget(TS_Table *table) {
    for (;;) {
        const int index = SelectedIndex(table);
        // The column is tested as well, because after a cut to 2 columns a selection at column 3,
        // row 1 would give index 5, a cell of row 2. The result need not be selectable: a new
        // table returns its first strut.
        if (!IndexInRange(table, index) || table->selected_column < 0 ||
            table->selected_column >= table->columns) {
            return nullptr;
        }
        TS_Widget *cell = table->cells[index];
        if (!IsRealWidget(cell)) {
            return nullptr;
        }
        if (!IsTable(cell)) {
            return cell;
        }
        table = AsTable(cell);
    }
}

int TS_PageTable(TS_Table *table, int lines) {
    TS_RequestDesktopPass();
    const Grid grid = CalcGrid(table);
    if (lines == 0) {
        return 0;
    }
    const int direction = lines > 0 ? 1 : -1;
    const int distance = lines > 0 ? lines : -lines;
    const int rows = RowCount(table);
    int moved = 0;
    int sum = 0;
    // Adds up the heights of the rows left behind and stops at the first selectable row once they
    // reach the distance. With rows 1 high, 3 lines from row 2 end on row 5. Selectable rows on
    // the way are selected in turn, so if the table ends early the selection rests on the last one
    // reached.
    for (int row = table->selected_row; row >= 0 && row < rows;) {
        sum += grid.row_heights[static_cast<size_t>(row)];
        row += direction;
        if (SelectInRow(table, row)) {
            moved = 1;
            if (sum >= distance) {
                break;
            }
        }
    }
    return moved;
}
