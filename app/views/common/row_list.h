// Lists of painted rows the agent picks from or acts on: the pickers, the knowledge base and the
// management lists.
#pragma once

class QListView;

namespace varnel::app::views {

// Sets `list` up for painted rows that act on a click or Return: no row is ever selected (the
// current row shows the focus frame while the list has the focus; a chosen value is the
// delegate's to paint), nothing is edited in place, scrolled by pixel, and the rows take the
// list's width: no horizontal scrollbar, and the rows are laid out again whenever the width
// changes (a vertical scrollbar coming or going included), since a row's height follows its
// wrapped text. Delegates of such lists hint a width of 0. Main thread.
void setUpRowList(QListView* list);

}  // namespace varnel::app::views
