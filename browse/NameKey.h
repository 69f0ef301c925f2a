// TNameKey: a name looked up without regard to letter case, viewing text
// that lives elsewhere (a line of a list), so that indexing a long list
// copies nothing.
#pragma once

#include <QHashFunctions>
#include <QStringView>

struct TNameKey
{
    QStringView Name;

    friend bool operator==(TNameKey a, TNameKey b)
    {
        return a.Name.size() == b.Name.size() && a.Name.compare(b.Name, Qt::CaseInsensitive) == 0;
    }
    friend size_t qHash(TNameKey key, size_t seed = 0) noexcept
    {
        // Equal names fold to equal characters; the ASCII ones give the
        // spread, the rest is left to the comparison.
        size_t h = seed ^ size_t(key.Name.size());
        for (const QChar c : key.Name) {
            char16_t u = c.unicode();
            if (u >= 'A' && u <= 'Z')
                u += 32;
            else if (u >= 128)
                u = c.toCaseFolded().unicode();
            if (u < 128)
                h = h * 31 + u;
        }
        return h;
    }
};
