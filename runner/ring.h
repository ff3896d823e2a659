#pragma once
#include <QDate>
#include <QString>

// One ring of today's list: a timetable row of the active category, numbered
// in the order the timetable gave them, and whether it is done (sounded, or
// its second passed without a tick).
struct Ring
{
    int number = 0;   // kodeurut
    QString kategori, hari, jamke;
    QString jam;      // the ring time as the timetable holds it
    QString bunyi;    // the full path of the sound file
    QDate day;        // the day the list was built for
    bool done = false;
};
