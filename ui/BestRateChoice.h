// The fifth bit-rate choice of the download dialogs' rate boxes.
#pragma once

#include "AppText.h"

#include <QComboBox>

// "best (VBR)" came after the language files' lists of four rates: a box
// translated from such a list gets it added, a newer list's name is replaced
// by the current text.
inline void ShowBestRateChoice(QComboBox& rates)
{
    const QString best = AppText(QStringLiteral("Text.BestVbr"), QStringLiteral("best (VBR)"));
    if (rates.count() < 5)
        rates.addItem(best);
    else
        rates.setItemText(4, best);
}
