// The Tab order of a widget tree: the order in which its widgets stand in their layouts.
#pragma once

class QWidget;

namespace varnel::app::views {

// Relinks the focus chain so that the widgets below `root` that Tab stops at follow one another
// in screen order: the items of each layout in turn (a grid row by row), a widget's own stop
// before the stops inside it, then the children outside any layout (overlays) in the order they
// were made. A compound widget (one whose focus proxy lies inside it, such as a tab widget) is
// entered at its proxy, the rest of its inside after that. Windows (dialogs) have chains of
// their own. Hidden and disabled widgets keep their place for when they show. Main thread.
void arrangeTabChain(QWidget* root);

// Arranges now, and again one event-loop turn after a widget joins the tree below `root` or a
// layout there changes: a widget placed in a layout takes its place in the Tab order however
// late it was made. Main thread.
void keepTabChainInScreenOrder(QWidget* root);

}  // namespace varnel::app::views
