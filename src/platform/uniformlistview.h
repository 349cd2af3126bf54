#pragma once

#include <QListView>

namespace platform {

// A list whose rows are all of one size, laid out on a grid of that size. Qt lays out every row
// of a list each time its rows change; on a grid it takes a row's place without asking the row
// its size, a fifth of the time a long list takes to lay out. The size is the last row's, as a
// list of uniform item sizes takes it, asked again at every layout since the font or the rows
// may have changed. Keeps no spacing between rows.
class UniformListView : public QListView
{
public:
    explicit UniformListView(QWidget *parent = nullptr);

    void doItemsLayout() override;
};

} // namespace platform
