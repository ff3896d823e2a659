#pragma once
#include <QList>
#include <QString>

#include <span>

// The main window's ribbon: its pages, and each page's toolbars from left to
// right, each with its one button. The page and toolbar names are stored in
// the users' rights rows and compared, letter case included, at login:
// renaming or reordering them makes stored rights name nothing. The ribbon,
// the delivered database and the users window all read this one table.
struct RibbonPageSpec
{
    const char *name;
    const char *caption;
};

struct RibbonToolBarSpec
{
    int page;                 // index into RibbonPages()
    const char *name;
    const char *caption;
    const char *button;
    const char *buttonCaption;
};

std::span<const RibbonPageSpec> RibbonPages();
std::span<const RibbonToolBarSpec> RibbonToolBars();

// One rights row: a page (level 0) or a toolbar (level 1) a user may be shown.
struct RightsRow
{
    QString name;
    QString caption;
    int level;

    bool operator==(const RightsRow &) const = default;
};

// Every page and toolbar the rights table can show, in the order they are
// written for a user: the pages that login hides until rights show them, each
// followed by its toolbars.
QList<RightsRow> FullRights();
