#include "platform/uniformlistview.h"

namespace platform {

UniformListView::UniformListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
}

void UniformListView::doItemsLayout()
{
    const QAbstractItemModel *rows = model();
    const int count = rows ? rows->rowCount(rootIndex()) : 0;
    const QModelIndex last =
        count > 0 ? rows->index(count - 1, modelColumn(), rootIndex()) : QModelIndex();
    // An unchanged grid leaves the list as it is; a changed one asks for a layout later, which
    // the one below makes needless.
    setGridSize(last.isValid() ? sizeHintForIndex(last) : QSize());
    QListView::doItemsLayout();
}

} // namespace platform
