#include "SearchHistory.h"

#include "BrowseSettingKeys.h"
#include "KTSettings.h"

#include <algorithm>

TSearchHistory::TSearchHistory(TKTSettings* settings)
    : m_settings(settings != nullptr ? settings : GetSettings())
{
}

int TSearchHistory::Count() const
{
    // A count edited outside the program must not reach past the ten keys.
    return std::clamp(m_settings->GetSettingInteger(BrowseKey::KeywordCount), 0, kMaxEntries);
}

void TSearchHistory::SaveKeyword(const QString& aKeyword)
{
    if (aKeyword.isEmpty() || aKeyword.size() > kMaxEntryLength)
        return;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (m_settings->GetSettingString(BrowseKey::Keyword(i)) == aKeyword)
            return;
    }
    m_settings->BeginUpdate();
    if (n < kMaxEntries) {
        m_settings->SetSettingstring(BrowseKey::Keyword(n), aKeyword);
        m_settings->SetSettingInteger(BrowseKey::KeywordCount, n + 1);
    } else {
        for (int i = 0; i < kMaxEntries - 1; ++i)
            m_settings->SetSettingstring(BrowseKey::Keyword(i),
                                         m_settings->GetSettingString(BrowseKey::Keyword(i + 1)));
        m_settings->SetSettingstring(BrowseKey::Keyword(kMaxEntries - 1), aKeyword);
    }
    m_settings->EndUpdate();
}

QStringList TSearchHistory::LoadKeywords() const
{
    QStringList list;
    for (int i = Count() - 1; i >= 0; --i)
        list.append(m_settings->GetSettingString(BrowseKey::Keyword(i)));
    return list;
}

void TSearchHistory::ClearKeyword()
{
    m_settings->SetSettingInteger(BrowseKey::KeywordCount, 0);
}
