// Lists of painted rows.
#include "views/common/row_list.h"

#include <QListView>

namespace varnel::app::views {

void setUpRowList(QListView* list) {
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A row in list mode is as wide as the viewport; wrapping rows make the list lay its rows out
  // again on every resize, not only when its height changes.
  list->setResizeMode(QListView::Adjust);
  list->setWordWrap(true);
}

}  // namespace varnel::app::views
