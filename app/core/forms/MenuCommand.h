// The left-hand menu list of the main window: which command a row's text
// stands for, by the row order of the (possibly translated) list.
#pragma once

#include <QStringList>

enum TMenuCommand
{
    KMenuSearch = 0,
    KMenuAdvSearch = 1,
    KMenuHotSongs = 2,
    KMenuCategory = 3,
    KMenuSupport = 5,
};

// rows: the texts of the list's rows in order. A text that matches none of
// rows 1 to 4 (exact case) is the search; a later match wins.
int GetMenuCommand(const QStringList& rows, const QString& text);
