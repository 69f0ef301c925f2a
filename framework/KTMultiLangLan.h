// TKTMultiLangLan: one set of language data, held both as the text of a
// language file and as its parsed sections; the two are kept in step lazily.
#pragma once

#include "KTIniDocument.h"

#include <QString>

class TNameValueList;

class TKTMultiLangLan
{
public:
    // Both throw nothing: an unreadable file loads as an empty set and answers false.
    bool LoadFromFile(const QString& fn);
    void LoadFromString(const QString& str);
    bool SaveToFile(const QString& fn);
    QString ToString();
    void AssignTo(TKTMultiLangLan& other);

    void ClearAll();
    void ClearAllForm();
    void ClearForm(const QString& strForm);

    bool GetProp(const QString& strForm, const QString& strComp, const QString& strProp, QString& strValue);
    void SetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                 const QString& strValue);
    // Adds each entry of the section as name=value unless the list already has the name.
    void GetSectionStrings(const QString& strSection, TNameValueList& sl);
    QString InfoValue(const QString& key);

    void SortData();
    void ApplyData();
    void UpdateData();

    // "<BR>" to a line break and "<SP>" to a space (any case), and line breaks back to "<BR>".
    static QString DecodeValue(const QString& value);
    static QString EncodeValue(const QString& value);

private:
    QString FData;
    TKTIniDocument FIniData;
    bool FbToApply = false;
    bool FbModified = false;
};
