// TKTMultiLang: translates one form from the language data through Qt's
// property system — the form under its own name and every named child, keys
// "component.property" in the section named after the form's class. It also
// collects a form's texts back into the data to make a language file.
#pragma once

#include "KTMultiLangData.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class TNameValueList;

class TKTMultiLang : public QObject, public IKTLanguageClient
{
    Q_OBJECT
public:
    // form: the form to translate; the component becomes its child.
    explicit TKTMultiLang(QObject* form);
    ~TKTMultiLang() override;

    TKTMultiLangData* LanguageData() const { return FLanguageData; }
    void SetLanguageData(TKTMultiLangData* data);
    // Registers with the data and, when it applies automatically, translates at once.
    void Loaded();

    void ApplyData() override;
    void UpdateData() override;
    void ClearData() override;
    void ApplyProp(QObject* component);

    bool GetProp(const QString& strForm, const QString& strComp, const QString& strProp, QString& strValue);
    QString GetResString(const QString& strName);
    void GetSectionStrings(const QString& strSection, TNameValueList& sl);
    QString Language();

    QString SectionName() const;

signals:
    void ChangeLanguage();

private:
    QList<QObject*> Components() const;
    bool Excluded(const QObject* component, const QString& property, const QString& type) const;
    void CollectProp(QObject* component, bool intoDefault);

    QObject* FForm;
    QPointer<TKTMultiLangData> FLanguageData;
};
