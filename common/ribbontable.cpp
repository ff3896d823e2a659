/*
 * Holds the one table of ribbon pages and toolbars, hands it out as spans, and derives from it the
 * rights rows a user is given. Toolbars point at their page by index into kPages. FullRights walks
 * pages 1 to 3 in order, emitting each page row followed by that page's toolbars in array order.
 */
#include "ribbontable.h"

namespace {

const RibbonPageSpec kPages[] = {
    {"AdvPage1", "System"}, {"AdvPage2", "Master"}, {"AdvPage3", "Setting"}, {"AdvPage4", "Admin"}, {"AdvPage5", "Info"},
};

const RibbonToolBarSpec kToolBars[] = {
    {0, "AdvToolBar2", "Untitled", "AdvGlowButton8", "Konek DB"},
    {0, "AdvToolBar8", "Untitled", "AdvGlowButton7", "Login"},
    {0, "AdvToolBar7", "Untitled", "AdvGlowButton5", "Keluar"},
    {1, "AdvToolBar5", "Master Kategori", "AdvGlowButton2", "Master Kategori"},
    {1, "AdvToolBar4", "Master Jam", "AdvGlowButton3", "Master Jam"},
    {1, "AdvToolBar3", "Input Jam", "AdvGlowButton4", "Input Jam"},
    {2, "AdvToolBar6", "Set Aktif", "AdvGlowButton6", "Set Aktif"},
    {3, "AdvToolBar12", "Walpaper", "AdvGlowButton12", "Walpaper"},
    {3, "AdvToolBar11", "Otoritas User", "AdvGlowButton11", "Otoritas User"},
    {3, "AdvToolBar9", "Identitas", "AdvGlowButton10", "Identitas"},
    {4, "AdvToolBar10", "Untitled", "AdvGlowButton9", "Info"},
};

// The pages whose tabs login shows or hides by the user's rights.
constexpr int kFirstRightsPage = 1;
// Both bounds index kPages directly, so they must stay below its five entries.
constexpr int kLastRightsPage = 3;

// Only the letters a to z are raised: stored page rows have always been
// written that way, whatever the locale.
QString UpperAscii(QString s)
{
    // Letters outside a to z, such as é, are left unchanged.
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return s;
}

} // namespace

std::span<const RibbonPageSpec> RibbonPages()
{
    return kPages;
}

std::span<const RibbonToolBarSpec> RibbonToolBars()
{
    return kToolBars;
}

QList<RightsRow> FullRights()
{
    QList<RightsRow> rows;
    for (int page = kFirstRightsPage; page <= kLastRightsPage; ++page) {
        // Example: page 1 gives {"AdvPage2", "MASTER", 0}, then {"AdvToolBar5", "     Master
        // Kategori", 1}; pages 1 to 3 yield 10 rows in all.
        rows.append({QString::fromLatin1(kPages[page].name), UpperAscii(QString::fromLatin1(kPages[page].caption)), 0});
        for (const RibbonToolBarSpec &tb : kToolBars)
            if (tb.page == page)
                rows.append({QString::fromLatin1(tb.name), QStringLiteral("     ") + QString::fromLatin1(tb.caption), 1});
    }
    return rows;
}
