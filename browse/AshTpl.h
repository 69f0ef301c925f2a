// TAshTpl: the page template engine. A caller loads one template, declares
// values and block iterations, expands once and reads m_sHTML. Values expand
// exactly as given; escaping is the caller's business.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class TAshTpl
{
public:
    TAshTpl();

    // False when the file cannot be read; the template is then left empty.
    bool LoadTpl(const QString& aFileName);
    // Replaces the template with the given text (lines split as a file's).
    void SetTplText(const QString& text);

    void SetVar(const QString& inToken, const QString& inValue);
    void BeginBlock(const QString& inBlockToken);
    void EndBlock(const QString& aBlock);
    void MakeHtml();

    QString GetVar(const QString& inCurBlock, const QString& inToken) const;
    static int InStrRev(const QString& OrgStr, const QString& FindStr);

    const QStringList& Variables() const { return m_oVariables; }

    QString m_sHTML;

private:
    struct TNode;
    void Append(const QString& entry);
    bool HasEntry(const QString& name) const;
    void Render(const TNode& block, const QString& path, QString& out) const;

    QStringList m_oVariables;
    QStringList m_sTplString;
    QString m_sCurBlock;
    int32_t m_aBlockLevel = 0;
    QString m_sLastBlockName;
    std::array<int32_t, 11> m_aBlockIndex{};

    // Case-folded entry name -> index of its first entry in m_oVariables, so
    // that every look-up costs the same however many values a page declares.
    QHash<QString, qsizetype> m_index;
};
