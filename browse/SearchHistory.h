// TSearchHistory: the last ten search texts in the user settings
// ("keywordCount", "keyword0".."keyword9", oldest first).
#pragma once

#include <QStringList>

class TKTSettings;

class TSearchHistory
{
public:
    static constexpr int kMaxEntries = 10;
    // Longer texts (thousands of dropped links) are searched but not kept:
    // the history lives in the settings file, which every start reads.
    static constexpr int kMaxEntryLength = 2000;

    // settings null: the program's store.
    explicit TSearchHistory(TKTSettings* settings = nullptr);

    // Adds a text unless it is empty, longer than kMaxEntryLength or already
    // held (letter case counts);
    // a full history drops its oldest entry.
    void SaveKeyword(const QString& aKeyword);
    // The entries, newest first, as the drop-down list shows them.
    QStringList LoadKeywords() const;
    // Forgets the entries; their old values stay until they are overwritten.
    void ClearKeyword();

private:
    int Count() const;
    TKTSettings* m_settings;
};
