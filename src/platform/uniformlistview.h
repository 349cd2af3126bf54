#pragma once

#include <QListView>

namespace platform {

// Saves: 4 % of Show All's instructions (90 of 2,260 million at 1,000,000 rows) and 3 % of a Go
// that finds 18,815 rows, against a QListView of uniform item sizes (bench_search).
// A list whose rows are all of one size, laid out on a grid of that size. Qt lays out every row
// of a list each time its rows change; on a grid it takes a row's place without asking the row
// its size, a fifth of the time a long list takes to lay out. The size is the last row's, as a
// list of uniform item sizes takes it, asked again at every layout since the font or the rows
// may have changed. Keeps no spacing between rows. Its scroll bars draw their grooves once per
// size and palette (see the .cpp).
class UniformListView : public QListView
{
public:
    explicit UniformListView(QWidget *parent = nullptr);

    void doItemsLayout() override;
};

} // namespace platform
