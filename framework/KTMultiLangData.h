// TKTMultiLangData: the application-wide language data. Every lookup tries the
// current language first, then the built-in texts; registered clients (the
// forms' translators) are asked to translate again whenever a language loads.
#pragma once

#include "KTMultiLangLan.h"

#include <QList>
#include <QObject>
#include <QStringList>

class TNameValueList;

// A translator of one form, as the language data sees it.
class IKTLanguageClient
{
public:
    virtual ~IKTLanguageClient() = default;
    virtual void ApplyData() = 0;  // translate the form from the data
    virtual void UpdateData() = 0; // collect the form's texts into the current set
    virtual void ClearData() = 0;  // drop the form's section from the current set
};

class TKTMultiLangData : public QObject
{
    Q_OBJECT
public:
    explicit TKTMultiLangData(QObject* parent = nullptr);
    ~TKTMultiLangData() override;

    bool GetProp(const QString& strForm, const QString& strComp, const QString& strProp, QString& strValue);
    void SetProp(const QString& strForm, const QString& strComp, const QString& strProp,
                 const QString& strValue);
    void GetSectionStrings(const QString& strSection, TNameValueList& sl);
    void ClearForm(const QString& strForm);
    // The built-in set: a form's design texts are remembered there, so that
    // choosing the built-in language puts them back.
    void SetDefaultProp(const QString& strForm, const QString& strComp, const QString& strProp,
                        const QString& strValue);
    bool DefaultHasSection(const QString& strForm);

    bool LoadCurrentFromFile(const QString& fn);
    bool LoadDefaultFromFile(const QString& fn);
    bool SaveCurrentToFile(const QString& fn);
    void ClearCurrentAll();
    void ClearCurrentAllForm();
    void CurrentToDefault();
    void DefaultToCurrent();

    void AddClient(IKTLanguageClient* client);
    void RemoveClient(IKTLanguageClient* client);
    void ApplyClients();
    void UpdateClients();
    void ClearClients();
    void UpdateData();

    QString CurrentData() { return FCurrent.ToString(); }
    void SetCurrentData(const QString& text) { FCurrent.LoadFromString(text); }
    QString DefaultData() { return FDefault.ToString(); }
    void SetDefaultData(const QString& text);

    bool AutoApply() const { return FAutoApply; }
    void SetAutoApply(bool value) { FAutoApply = value; }
    QStringList ExcludeProps;
    bool ExcludeEmptyProp = false;
    bool ExcludeNumberEndProps = false;
    bool ExcludeWithAction = false;

    // Refreshes the cached application name and answers it.
    QString AppName();
    // The name "{AppName}" stands for when the texts name none ("App.Name").
    void SetFallbackAppName(const QString& name);
    QString CurrentLanguage() { return FCurrent.InfoValue(QStringLiteral("Language")); }
    QString CurrentLanguageTranslator() { return FCurrent.InfoValue(QStringLiteral("Translator")); }
    QString CurrentVersion() { return FCurrent.InfoValue(QStringLiteral("Version")); }

    static const QStringList& DefaultExcludeProps();

private:
    void ReadAppName();

    TKTMultiLangLan FCurrent;
    TKTMultiLangLan FDefault;
    bool FAutoApply = true;
    QList<IKTLanguageClient*> FClients;
    QString FAppName;
    QString FFallbackAppName;
};
