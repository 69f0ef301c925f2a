/*
 * Asks the engine for a text and takes an empty answer as untranslated.
 */
#include "AppText.h"

#include "KTEngineCore.h"

QString AppText(const QString& key, const QString& english)
{
    TKTEngineCore* engine = GetEngine();
    const QString text = engine ? engine->GetAppString(key) : QString();
    return text.isEmpty() ? english : text;
}
