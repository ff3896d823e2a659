#pragma once
#include "oddcells.h"

#include <QtTest>

// One data row for each odd cell, named after it, with its index in
// OddCells() in the column "index".
inline void AddOddCellRows()
{
    QTest::addColumn<int>("index");
    const QList<OddCell> &cells = OddCells();
    for (int i = 0; i < cells.size(); ++i)
        QTest::newRow(qPrintable(cells.at(i).name)) << i;
}
