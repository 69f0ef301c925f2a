/*
 * Finds a menu row's command by position, through a table because row 4 stands for KMenuSupport,
 * whose value is 5.
 */
#include "MenuCommand.h"

int GetMenuCommand(const QStringList& rows, const QString& text)
{
    static const int commands[] = {KMenuSearch, KMenuAdvSearch, KMenuHotSongs, KMenuCategory, KMenuSupport};
    int command = KMenuSearch;
    for (int i = 1; i < 5 && i < rows.size(); ++i)
        if (rows.at(i) == text)
            command = commands[i];
    return command;
}
