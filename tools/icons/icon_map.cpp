#include "icon_map.h"

namespace icons {

namespace {

IconEntry entry(const char *output, std::initializer_list<const char *> sources)
{
    IconEntry result{QString::fromLatin1(output), {}};
    for (const char *source : sources) {
        result.sources.append(QString::fromLatin1(source));
    }
    return result;
}

} // namespace

// Paths are relative to a Breeze-style theme folder (context/size/name.svg).
// The 16-px actions are drawn for that size; a larger size of the same icon
// only stands in where a theme release lacks the small one.
const QList<IconEntry> &button_icons()
{
    static const QList<IconEntry> table = {
        entry("broom.png", {"actions/16/edit-clear-history.svg", "actions/22/edit-clear-history.svg"}),
        entry("random.png", {"actions/16/randomize.svg", "actions/22/randomize.svg"}),
        entry("database.png", {"places/16/server-database.svg", "places/22/server-database.svg"}),
        entry("document-globe.png", {"mimetypes/16/text-html.svg", "mimetypes/22/text-html.svg"}),
        entry("printer.png", {"actions/16/document-print-preview.svg", "actions/22/document-print-preview.svg"}),
        // The question mark has no 16-px drawing; the lifebuoy is the
        // theme's other sign for help.
        entry("question.png", {"actions/22/question.svg", "actions/16/help-contents.svg"}),
        entry("information.png", {"actions/16/help-about.svg", "actions/22/help-about.svg"}),
        entry("door-open-in.png", {"actions/16/application-exit.svg", "actions/22/application-exit.svg"}),
        entry("theme.png", {"actions/16/color-management.svg", "preferences/22/preferences-desktop-color.svg"}),
        entry("edit.png", {"actions/16/dialog-text-and-font.svg", "preferences/22/preferences-desktop-font.svg"}),
        entry("bookmark--plus.png", {"actions/16/bookmark-new.svg", "actions/22/bookmark-new.svg"}),
        entry("ui-tab--plus.png", {"actions/16/tab-new.svg", "actions/22/tab-new.svg"}),
        entry("navigation-180.png", {"actions/16/go-previous.svg", "actions/22/go-previous.svg"}),
        entry("navigation.png", {"actions/16/go-next.svg", "actions/22/go-next.svg"}),
        entry("magnifier.png", {"actions/16/edit-find.svg", "actions/22/edit-find.svg"}),
        entry("book-open-bookmark.png", {"actions/16/view-readermode.svg", "actions/16/bookmarks.svg"}),
        entry("bookmark--minus.png", {"actions/16/bookmark-remove.svg", "actions/22/bookmark-remove.svg"}),
    };
    return table;
}

const IconEntry &program_icon()
{
    // A closed book with a bookmark and a magnifier: reading and searching.
    static const IconEntry icon = entry("logo.ico", {"apps/48/calibre-viewer.svg", "apps/48/okular.svg"});
    return icon;
}

const QList<Recolour> &dark_recolours()
{
    // Breeze's negative-text red, and a lighter red that keeps a contrast of
    // about 3.9:1 on the dark palette's #444444 (the original has 2.3:1).
    static const QList<Recolour> table = {{QStringLiteral("#da4453"), QStringLiteral("#f5828d")}};
    return table;
}

} // namespace icons
