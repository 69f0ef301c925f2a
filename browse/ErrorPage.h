// The short page shown when the site did not answer a search or a category
// request, with a command link that asks again.
#pragma once

#include <QString>

// retryLink is a ready command address ("xmd:..."); it is escaped here, as
// is reason, a line that says why (empty: none).
QString BuildErrorPage(const QString& programDir, const QString& retryLink,
                       const QString& reason = QString());
