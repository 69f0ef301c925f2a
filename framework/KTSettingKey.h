// TSettingKey: a setting's name with the type its readers use and the value
// that stands when no layer holds one. Declared once, in a layer's
// "*SettingKeys.h", so that "missing means the default" is said in one place;
// TKTSettings reads and writes it (see GetSetting/SetSetting there).
#pragma once

#include <QString>

#include <type_traits>

template <typename T> class TSettingKey
{
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, QString>,
                  "settings hold flags, whole numbers and texts");
    // A QString cannot be built at compile time; its default waits as Latin-1 text.
    using TStoredDefault = std::conditional_t<std::is_same_v<T, QString>, const char*, T>;

public:
    constexpr TSettingKey(const char* name, TStoredDefault defaultValue) : Name(name), FDefault(defaultValue)
    {
    }

    T Default() const
    {
        if constexpr (std::is_same_v<T, QString>)
            return QString::fromLatin1(FDefault);
        else
            return FDefault;
    }

    QLatin1String Name;

private:
    TStoredDefault FDefault;
};
